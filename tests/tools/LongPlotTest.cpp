// Plots of long files: dense beats as ticks under a waveform that stays
// in sight, every time label inside the picture, a stretch drawn on its
// own; and the progress bar's elapsed time and time left.
#include <cairo.h>

#include <cmath>
#include <set>

#include "ToolFixture.h"
#include "tools/cadenz/results/BeatPlot.h"

namespace {

using LongPlotTest = ToolTest;

// The picture's pixels as 0xRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture ReadPicture(const std::string& path)
{
    Picture picture;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << path;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        picture.width = cairo_image_surface_get_width(png);
        picture.height = cairo_image_surface_get_height(png);
        const auto* data = cairo_image_surface_get_data(png);
        const int stride = cairo_image_surface_get_stride(png);
        for (int y = 0; y < picture.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
        }
    }
    cairo_surface_destroy(png);
    return picture;
}

bool IsMark(uint32_t pixel)
{
    const auto near = [](uint32_t channel, double wanted) {
        return std::abs(static_cast<int>(channel) - static_cast<int>(std::lround(wanted * 255))) <= 1;
    };
    return near((pixel >> 16) & 0xFF, kBeatMarkColour.red) &&
           near((pixel >> 8) & 0xFF, kBeatMarkColour.green) && near(pixel & 0xFF, kBeatMarkColour.blue);
}

// Rows of the picture that hold a mark in more than half the columns.
int RowsMostlyMarked(const Picture& picture)
{
    int rows = 0;
    for (int y = 0; y < picture.height; ++y) {
        int marks = 0;
        for (int x = 0; x < picture.width; ++x)
            marks += IsMark(picture.At(x, y));
        rows += marks * 2 > picture.width;
    }
    return rows;
}

TEST_F(LongPlotTest, DenseBeatsAreTicksUnderAWaveformThatStaysInSight)
{
    WriteAudio(Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
               PulseTrain(120.0, 25 * 60.0, 8000, 1));
    const ToolRun run = Run({"-q", "--no-audio", "--beats", "long.txt", "--plot", "long.png",
                             "long.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_GT(ParseBeatList(FileBytes(Path("long.txt"))).size(), 2000u);
    const Picture picture = ReadPicture(Path("long.png"));
    ASSERT_EQ(picture.width, PlotLayout().width);

    // The ticks: a strip of a few rows, nearly all marked; the waveform
    // above it is not covered.
    const int marked = RowsMostlyMarked(picture);
    EXPECT_GE(marked, 4);
    EXPECT_LE(marked, 12);

    // No label runs off the right edge: the last column stays white
    // below the tempo box, where the time labels are.
    for (int y = picture.height - 24; y < picture.height; ++y)
        EXPECT_EQ(picture.At(picture.width - 1, y), 0xFFFFFFu) << "row " << y;
}

TEST_F(LongPlotTest, PlotRangeDrawsOnlyThatStretch)
{
    WriteAudio(Path("song.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
               PulseTrain(120.0, 180.0, 8000, 1));
    const ToolRun run = Run({"-q", "--no-audio", "--beats", "song.txt", "--plot", "part.png",
                             "--plot-range", "1:00-90", "song.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::size_t inRange = 0;
    for (const BeatLine& beat : ParseBeatList(FileBytes(Path("song.txt"))))
        inRange += beat.time >= 60.0 && beat.time <= 90.0;
    ASSERT_GT(inRange, 40u);

    // Sparse again: one full-height column per beat of the stretch.
    const Picture picture = ReadPicture(Path("part.png"));
    std::set<int> columns;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (IsMark(picture.At(x, y)))
                columns.insert(x);
    EXPECT_EQ(columns.size(), inRange);

    for (const char* bad : {"90-60", "x-9", "30", "1:xx-2:00"}) {
        const ToolRun refused = Run({"--plot", "p.png", "--plot-range", bad, "song.wav"});
        EXPECT_EQ(refused.code, 1) << bad;
        EXPECT_NE(refused.err.find("--plot-range " + std::string(bad) + ": give START-END"),
                  std::string::npos)
            << refused.err;
    }
}

TEST_F(LongPlotTest, ProgressBarTellsElapsedAndLeft)
{
    MakeInput("a.wav", 60.0);
    const ToolRun run = RunToolOnTerminal({"--no-audio", "a.wav"}, m_dir);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(" elapsed, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" left"), std::string::npos) << run.err;
}

}  // namespace
