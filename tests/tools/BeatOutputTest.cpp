// The beat list against the known grid of a synthetic input, and the plot
// that marks the same beats.
#include <cairo.h>

#include <cmath>
#include <set>

#include "ToolFixture.h"
#include "tools/cadenz/BeatPlot.h"

namespace {

using BeatOutputTest = ToolTest;

constexpr double kFirstBeat = 0.5;

TEST_F(BeatOutputTest, BeatsLandOnTheGridWithTheRightTempo)
{
    for (const double bpm : {96.0, 120.0, 140.0}) {
        SCOPED_TRACE(bpm);
        const double seconds = 24.0;
        const std::string input = Path("grid.wav");
        WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
                   PulseTrain(bpm, seconds, 44100, 2, kFirstBeat));
        const ToolRun run = Run({"-q", "-f", "--beats", "-", input});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<BeatLine> beats = ParseBeatList(run.out);

        // Once the analysis has settled (6 s), every beat is on the grid and
        // nearly every grid beat has one.
        const double period = 60.0 / bpm;
        std::set<long> hit;
        std::size_t settled = 0;
        for (const BeatLine& beat : beats) {
            ASSERT_GE(beat.time, 0.0);
            ASSERT_LT(beat.time, seconds + 2.0);
            if (beat.time < 6.0 || beat.time > seconds)
                continue;
            ++settled;
            const long k = std::lround((beat.time - kFirstBeat) / period);
            EXPECT_NEAR(beat.time, kFirstBeat + k * period, 0.070) << "beat at " << beat.time;
            EXPECT_NEAR(beat.tempo, bpm, 3.0) << "beat at " << beat.time;
            hit.insert(k);
        }
        const auto gridBeats = static_cast<std::size_t>((seconds - 6.0) / period);
        EXPECT_GE(hit.size(), gridBeats * 8 / 10) << settled << " beats after 6 s";
        EXPECT_EQ(hit.size(), settled) << "two beats on one grid beat";

        // The file form carries the same list.
        ASSERT_EQ(Run({"-q", "-f", "--beats", "beats.txt", "-o", "again.wav", input}).code, 0);
        EXPECT_EQ(FileBytes(Path("beats.txt")), run.out);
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
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    const PlotLayout layout;
    EXPECT_EQ(cairo_image_surface_get_width(png), layout.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), layout.height);

    // Count the columns that hold the mark colour: one per beat.
    const auto* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    const auto near = [](int channel, double wanted) {
        return std::abs(channel - static_cast<int>(std::lround(wanted * 255))) <= 1;
    };
    std::set<int> markColumns;
    for (int y = 0; y < layout.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t pixel = row[x];
            if (near((pixel >> 16) & 0xFF, kBeatMarkColour.red) &&
                near((pixel >> 8) & 0xFF, kBeatMarkColour.green) &&
                near(pixel & 0xFF, kBeatMarkColour.blue))
                markColumns.insert(x);
        }
    }
    cairo_surface_destroy(png);
    std::size_t inside = 0;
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
    for (const PlotFormatCase& c : {PlotFormatCase{"plot.png", "\x89PNG"},
                                    PlotFormatCase{"plot.SVG", "<?xml"},
                                    PlotFormatCase{"plot.pdf", "%PDF-"}}) {
        SCOPED_TRACE(c.file);
        const ToolRun run = Run({"-q", "-f", "--plot", c.file, "song.wav"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(FileBytes(Path(c.file)).rfind(c.magic, 0), 0u);
    }
    EXPECT_NE(FileBytes(Path("plot.SVG")).find("<svg"), std::string::npos);
}

struct SideOutputCase {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

TEST_F(BeatOutputTest, SideOutputsNeverWriteOverAudioAndNameTheirFormats)
{
    MakeInput("song.wav", 4.0);
    MakeInput("victim.wav", 1.0);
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
        EXPECT_TRUE(FileBytes(Path("victim.wav")) == victim);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"song.wav", "victim.wav"}));
    }
}

}  // namespace
