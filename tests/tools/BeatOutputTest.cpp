// The beat list against the known grid of a synthetic input, and the plot
// that marks the same beats.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ToolFixture.h"
#include "tools/cadenz/results/BeatPlot.h"

namespace {

using BeatOutputTest = ToolTest;

// Seconds from the start of the input to its first pulse. The same value is passed to PulseTrain
// and used as the origin of the expected grid, so the two cannot drift apart.
constexpr double kFirstBeat = 0.5;

// The tempo a beat's running estimate may show: at quality 1.0 the true one;
// at the tool's 2.0 the analysis has more, longer candidate periods and may
// name a multiple of the period for a beat, while the beat itself stays on
// the grid and the median tempo is the true one.
struct GridQuality {
    // Empty leaves the tool at its default quality, and also selects the trace label.
    std::vector<std::string> option;
    bool multiplesAllowed;
};

// Accepts a tempo within 3 BPM of the true one or, with multiplesAllowed, of its half, third or
// double. For 120 BPM these are 120, 60, 40 and 240, so 62 passes only with multiplesAllowed.
bool NearTempo(double tempo, double bpm, bool multiplesAllowed)
{
    for (const double ratio : {1.0, 0.5, 1.0 / 3.0, 2.0}) {
        if (std::fabs(tempo - bpm * ratio) <= 3.0)
            return true;
        // The strict case stops after the first ratio, so 1.0 must stay first in the list.
        if (!multiplesAllowed)
            break;
    }
    return false;
}

TEST_F(BeatOutputTest, BeatsLandOnTheGridWithTheRightTempo)
{
    for (const GridQuality& quality :
         {GridQuality{{"--quality", "1"}, false}, GridQuality{{}, true}}) {
        for (const double bpm : {96.0, 120.0, 140.0}) {
            SCOPED_TRACE(std::to_string(bpm) + (quality.option.empty() ? " by default" : " at 1.0"));
            const double seconds = 24.0;
            const std::string input = Path("grid.wav");
            WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                       PulseTrain(bpm, seconds, 44100, 2, kFirstBeat));
            std::vector<std::string> args = quality.option;
            args.insert(args.end(), {"-q", "-f", "--beats", "-", input});
            const ToolRun run = Run(args);
            ASSERT_EQ(run.code, 0) << run.err;
            const std::vector<BeatLine> beats = ParseBeatList(run.out);

            // Once the analysis has settled (6 s), every beat is on the grid and
            // nearly every grid beat has one.
            const double period = 60.0 / bpm;
            std::set<long> hit;
            std::vector<double> tempos;
            for (const BeatLine& beat : beats) {
                ASSERT_GE(beat.time, 0.0);
                ASSERT_LT(beat.time, seconds + 2.0);
                // Beats may be reported up to 2 s past the end of the input, but only those
                // between 6 s and the end are held to the grid.
                if (beat.time < 6.0 || beat.time > seconds)
                    continue;
                tempos.push_back(beat.tempo);
                // Index of the nearest grid beat. At 120 BPM the period is 0.5 s, so a beat at
                // 7.52 s gives k = 14, whose grid time is 7.5 s, and the 0.02 s error is within
                // the 0.070 s allowed.
                const long k = std::lround((beat.time - kFirstBeat) / period);
                EXPECT_NEAR(beat.time, kFirstBeat + k * period, 0.070) << "beat at " << beat.time;
                EXPECT_TRUE(NearTempo(beat.tempo, bpm, quality.multiplesAllowed))
                    << beat.tempo << " BPM at " << beat.time;
                hit.insert(k);
            }
            // Whole periods that fit after the settling time. At 96 BPM, 18 s / 0.625 s gives 28,
            // and the integer 28 * 8 / 10 asks for at least 22 distinct grid beats.
            const auto gridBeats = static_cast<std::size_t>((seconds - 6.0) / period);
            EXPECT_GE(hit.size(), gridBeats * 8 / 10) << tempos.size() << " beats after 6 s";
            // The set keeps each index once, so a smaller size than the tempo list means two beats
            // rounded to the same index.
            EXPECT_EQ(hit.size(), tempos.size()) << "two beats on one grid beat";
            // The median below indexes into the list, so an empty one has to end the test here.
            ASSERT_FALSE(tempos.empty());
            // Puts the median in the middle slot without a full sort; an even count yields the
            // upper of the two middle values. Occasional multiples do not move it, so it is held
            // to the true tempo at both qualities.
            std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
            EXPECT_NEAR(tempos[tempos.size() / 2], bpm, 3.0);

            // The file form carries the same list.
            args = quality.option;
            args.insert(args.end(), {"-q", "-f", "--beats", "beats.txt", "-o", "again.wav", input});
            ASSERT_EQ(Run(args).code, 0);
            EXPECT_EQ(FileBytes(Path("beats.txt")), run.out);
        }
    }
}

TEST_F(BeatOutputTest, PlotMarksEveryBeatOnTheWaveform)
{
    const std::string input = MakeInput("song.wav", 16.0);
    const ToolRun run = Run({"-q", "--beats", "beats.txt", "--plot", "song.png", input});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<BeatLine> beats = ParseBeatList(FileBytes(Path("beats.txt")));
    ASSERT_FALSE(beats.empty());

    cairo_surface_t* png = cairo_image_surface_create_from_png(Path("song.png").c_str());
    // Cairo reports a missing or unreadable file through the surface's status, not a null pointer,
    // so this comes before any pixel is read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const PlotLayout layout;
    EXPECT_EQ(cairo_image_surface_get_width(png), layout.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), layout.height);

    // Count the columns that hold the mark colour: one per beat.
    const auto* data = cairo_image_surface_get_data(png);
    // Rows may be padded, so they are stepped by the stride in bytes, not by width times four.
    const int stride = cairo_image_surface_get_stride(png);
    // Compares an 8-bit channel with a colour component from 0 to 1, allowing one step for
    // rounding: 0.5 becomes 128 and matches 127 to 129.
    const auto near = [](int channel, double wanted) {
        return std::abs(channel - static_cast<int>(std::lround(wanted * 255))) <= 1;
    };
    // Holds x positions, so a mark running down many rows counts once. The count equals the beats
    // only while each mark fills one column and no two share one.
    std::set<int> markColumns;
    for (int y = 0; y < layout.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < layout.width; ++x) {
            // Each pixel is a native-endian 32-bit word with red in bits 16 to 23, green in 8 to
            // 15 and blue in the lowest eight.
            const uint32_t pixel = row[x];
            if (near((pixel >> 16) & 0xFF, kBeatMarkColour.red) &&
                near((pixel >> 8) & 0xFF, kBeatMarkColour.green) &&
                near(pixel & 0xFF, kBeatMarkColour.blue))
                markColumns.insert(x);
        }
    }
    // The pixel data belongs to the surface, so it is released only after the scan.
    cairo_surface_destroy(png);
    std::size_t inside = 0;
    // Beats reported after the 16 s input ends are not expected to have a mark.
    for (const BeatLine& beat : beats)
        inside += beat.time <= 16.0;
    EXPECT_EQ(markColumns.size(), inside);
}

struct PlotFormatCase {
    const char* file;
    const char* magic;  // how the file starts
};

TEST_F(BeatOutputTest, PlotFormatFollowsTheExtension)
{
    MakeInput("song.wav", 6.0);
    // The upper-case SVG extension checks that letter case does not matter.
    for (const PlotFormatCase& c : {PlotFormatCase{"plot.png", "\x89PNG"},
                                    PlotFormatCase{"plot.SVG", "<?xml"},
                                    PlotFormatCase{"plot.pdf", "%PDF-"}}) {
        SCOPED_TRACE(c.file);
        const ToolRun run = Run({"-q", "-f", "--plot", c.file, "song.wav"});
        ASSERT_EQ(run.code, 0) << run.err;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(FileBytes(Path(c.file)).rfind(c.magic, 0), 0u);
    }
    // The XML declaration would fit any XML file, so the root element is looked for too.
    EXPECT_NE(FileBytes(Path("plot.SVG")).find("<svg"), std::string::npos);
}

struct SideOutputCase {
    const char* what;
    std::vector<std::string> args;
    // Text that must occur somewhere in the error output, not the whole message.
    const char* message;
};

TEST_F(BeatOutputTest, SideOutputsNeverWriteOverAudioAndNameTheirFormats)
{
    MakeInput("song.wav", 4.0);
    MakeInput("victim.wav", 1.0);
    // Bytes taken before the runs, to show that each refusal leaves the file untouched.
    const std::string victim = FileBytes(Path("victim.wav"));
    const SideOutputCase cases[] = {
        {"--plot taken for a flag", {"--plot", "victim.wav", "song.wav"}, "victim.wav: is an audio file"},
        {"... even with -f", {"-f", "--plot", "victim.wav", "song.wav"}, "victim.wav: is an audio file"},
        {"--beats over audio", {"-f", "--beats", "victim.wav", "song.wav"}, "victim.wav: is an audio file"},
        {"a plot type not drawn", {"--plot", "plot.jpg", "song.wav"}, "PNG, SVG or PDF"},
        {"a plot with no type", {"--plot", "plot", "song.wav"}, "PNG, SVG or PDF"},
    };
    for (const SideOutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Compared inside EXPECT_TRUE, so a failure does not print the audio bytes.
        EXPECT_TRUE(FileBytes(Path("victim.wav")) == victim);
        // The folder must hold just the two inputs after each case, so a refused run leaves behind
        // neither a plot, a beat list nor converted audio.
        EXPECT_EQ(Listing(), (std::vector<std::string>{"song.wav", "victim.wav"}));
    }
}

}  // namespace
