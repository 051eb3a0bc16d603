// Every form of the beat list, read back by a reader of that form: the
// JSON library, the MIDI file library, the label track and CSV as their
// programs document them. Each carries the same beats as the text list.
// smf.h includes glib.h inside its extern "C", where glib's C++ templates cannot be.
#include <glib.h>
#include <smf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ToolFixture.h"

namespace {

class BeatFormatsTest : public ToolTest {
protected:
    // The beats of a run with `mode`, read back from every form, equal the
    // tool's own text; returns them.
    std::vector<double> ExpectEachFormReadsBack(const std::vector<std::string>& mode);
};

// Splits a line at `separator`.
std::vector<std::string> Fields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

// The first field of every line, each line of `count` fields.
std::vector<double> LeadingTimes(const std::string& path, char separator, std::size_t count,
                                 const std::function<void(const std::vector<std::string>&)>& check)
{
    std::vector<double> times;
    std::istringstream lines(FileBytes(path));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Fields(line, separator);
        EXPECT_EQ(f.size(), count) << line;
        if (f.size() != count)
            continue;
        check(f);
        times.push_back(std::stod(f[0]));
    }
    return times;
}

// Audacity's label track: "start<TAB>end<TAB>label" per line, times in
// seconds; a point label has its end at its start.
std::vector<double> AudacityTimes(const std::string& path)
{
    return LeadingTimes(path, '\t', 3, [](const std::vector<std::string>& f) {
        EXPECT_EQ(std::stod(f[0]), std::stod(f[1])) << "not a point label at " << f[0];
        EXPECT_FALSE(f[2].empty()) << f[0];
    });
}

// Sonic Visualiser's CSV import: time, then the value, no header.
std::vector<double> CsvTimes(const std::string& path)
{
    return LeadingTimes(path, ',', 2, [](const std::vector<std::string>& f) {
        EXPECT_GE(std::stod(f[1]), 0.0) << "no tempo at " << f[0];
    });
}

std::vector<double> JsonTimes(const std::string& path)
{
    const nlohmann::json doc = nlohmann::json::parse(FileBytes(path));
    EXPECT_EQ(doc.at("settings").at("sound"), "Castanets");
    EXPECT_EQ(doc.at("sampleRate"), 44100);
    EXPECT_NEAR(doc.at("tempo").at("bpm").get<double>(), 120.0, 0.5);
    std::vector<double> times;
    for (const auto& beat : doc.at("beats"))
        times.push_back(beat.at("time").get<double>());
    return times;
}

// The note-ons' times as the library reckons them through the tempo map.
std::vector<double> MidiTimes(const std::string& path)
{
    std::vector<double> times;
    smf_t* smf = smf_load(path.c_str());
    EXPECT_NE(smf, nullptr) << "not a MIDI file";
    if (smf == nullptr)
        return times;
    for (smf_event_t* event; (event = smf_get_next_event(smf)) != nullptr;) {
        if ((event->midi_buffer[0] & 0xF0) == 0x90 && event->midi_buffer[2] > 0)
            times.push_back(event->time_seconds);
    }
    smf_delete(smf);
    return times;
}

struct FormatCase {
    const char* name;
    std::vector<std::string> options;
    const char* file;
    std::function<std::vector<double>(const std::string&)> read;
    double tolerance;  // MIDI tempos are whole microseconds per beat
};

std::vector<double> BeatFormatsTest::ExpectEachFormReadsBack(const std::vector<std::string>& mode)
{
    std::vector<std::string> ref = mode;
    ref.insert(ref.end(), {"-q", "-f", "--no-audio", "--beats", "ref.txt", "in.wav"});
    EXPECT_EQ(Run(ref).code, 0);
    std::vector<double> expected;
    for (const BeatLine& beat : ParseBeatList(FileBytes(Path("ref.txt"))))
        expected.push_back(beat.time);
    EXPECT_GT(expected.size(), 15u);

    const auto text = [](const std::string& path) {
        std::vector<double> times;
        for (const BeatLine& beat : ParseBeatList(FileBytes(path)))
            times.push_back(beat.time);
        return times;
    };
    const FormatCase cases[] = {
        {"text by option", {"--beats-format", "text"}, "b.out", text, 0.0},
        {"Audacity by name", {}, "b.labels.txt", AudacityTimes, 0.0},
        {"Audacity by option", {"--beats-format", "audacity"}, "b.txt", AudacityTimes, 0.0},
        {"Sonic Visualiser by name", {}, "b.csv", CsvTimes, 0.0},
        {"JSON by name", {}, "b.json", JsonTimes, 1e-6},
        {"JSON by option", {"--beats-format", "JSON"}, "b.out", JsonTimes, 1e-6},
        {"MIDI by name", {}, "b.mid", MidiTimes, 1e-3},
        {"MIDI by option", {"--beats-format", "midi"}, "b.bin", MidiTimes, 1e-3},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"-q", "-f", "--no-audio", "--beats", c.file, "in.wav"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 0) << run.err;
        const std::vector<double> times = c.read(Path(c.file));
        EXPECT_EQ(times.size(), expected.size());
        if (times.size() != expected.size())
            continue;
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], expected[i], c.tolerance + 1e-6) << "beat " << i;
    }
    return expected;
}

TEST_F(BeatFormatsTest, EachFormIsReadBackWithTheSameBeats)
{
    MakeInput("in.wav");
    const std::vector<double> expected = ExpectEachFormReadsBack({});
    ASSERT_FALSE(expected.empty());
    // The form names the file in a folder, and an unknown form is refused.
    ASSERT_EQ(Run({"-q", "--no-audio", "--beats-format", "midi", "--beats", "./", "in.wav"}).code, 0);
    EXPECT_EQ(MidiTimes(Path("in.beats.mid")).size(), expected.size());
    const ToolRun bad = Run({"--beats-format", "xml", "--beats", "b.xml", "in.wav"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("--beats-format xml: not one of text, audacity, sv, json, midi"),
              std::string::npos)
        << bad.err;
}

TEST_F(BeatFormatsTest, OfflineBeatsComeInEveryFormToo)
{
    MakeInput("in.wav");
    ExpectEachFormReadsBack({"--offline"});
    ASSERT_EQ(Run({"-q", "-f", "--offline", "--no-audio", "--beats", "b.json", "in.wav"}).code, 0);
    const nlohmann::json doc = nlohmann::json::parse(FileBytes(Path("b.json")));
    EXPECT_EQ(doc["settings"]["analysis"], "offline");
    EXPECT_FALSE(doc["settings"].contains("quality"));
}

}  // namespace
