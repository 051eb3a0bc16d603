// --time-format gives the text list's times in seconds, milliseconds or
// samples at the input's rate; the other forms keep their units.
#include <cmath>
#include <sstream>

#include "ToolFixture.h"

namespace {

using TimeFormatTest = ToolTest;

// The header line and the first column of each beat line.
std::pair<std::string, std::vector<double>> Times(const std::string& text)
{
    // The first line is taken as the header whatever it holds. A later line that does not start
    // with a number makes std::stod throw, which fails the test.
    std::istringstream lines(text);
    std::string header;
    std::getline(lines, header);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        times.push_back(std::stod(line.substr(0, line.find('\t'))));
    return {header, times};
}

TEST_F(TimeFormatTest, TheTextListTakesSecondsMillisecondsOrSamples)
{
    // The rate of 48000 is what the samples case below multiplies seconds by, so the two must
    // change together.
    WriteAudio(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
               PulseTrain(120, 8.0, 48000, 2));
    // The list without --time-format is the reference for the other runs.
    const ToolRun plain = Run({"-q", "--no-audio", "--beats", "-", "in.wav"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const auto [secondsHeader, seconds] = Times(plain.out);
    ASSERT_GT(seconds.size(), 4u);
    // Scale turns a reference time in seconds into the unit, and tolerance is half of the last
    // printed step: 0.5 for whole samples.
    const struct {
        const char* unit;
        const char* header;
        double scale;
        double tolerance;
    } cases[] = {
        {"seconds", "# time_s\ttempo_bpm", 1.0, 0.0},
        {"milliseconds", "# time_ms\ttempo_bpm", 1000.0, 0.0005},
        {"samples", "# time_samples\ttempo_bpm", 48000.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const ToolRun run = Run({"-q", "--no-audio", "--beats", "-", "--time-format", c.unit, "in.wav"});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto [header, times] = Times(run.out);
        EXPECT_EQ(header, c.header);
        ASSERT_EQ(times.size(), seconds.size());
        // The reference times are printed numbers too, so a microsecond of error is allowed on
        // top, scaled to the unit. For samples that makes 0.5 + 0.048 = 0.548, for milliseconds
        // 0.0005 + 0.001 = 0.0015.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], seconds[i] * c.scale, c.tolerance + 1e-6 * c.scale) << i;
        // The tolerance would let a fraction through, so the text itself is checked: from after
        // the header's newline up to the first tab there must be no decimal point.
        if (std::string(c.unit) == "samples") {
            const std::size_t start = run.out.find('\n') + 1;
            const std::string first = run.out.substr(start, run.out.find('\t', start) - start);
            EXPECT_EQ(first.find('.'), std::string::npos) << "not whole samples: " << first;
        }
    }
    // Naming the default unit must give the same bytes as leaving the option out.
    EXPECT_TRUE(Run({"-q", "--no-audio", "--beats", "-", "--time-format", "seconds", "in.wav"}).out ==
                plain.out);

    // The option is refused for a CSV list, with an error naming the file, rather than being
    // ignored.
    const ToolRun csv = Run({"--no-audio", "--beats", "b.csv", "--time-format", "samples", "in.wav"});
    EXPECT_EQ(csv.code, 1) << csv.err;
    EXPECT_NE(csv.err.find("b.csv is not a text beat list"), std::string::npos) << csv.err;
    EXPECT_EQ(Run({"--no-audio", "--beats", "-", "--time-format", "hours", "in.wav"}).code, 1);
}

}  // namespace
