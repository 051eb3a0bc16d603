/*
 * Draws a waveform with its beats, a tempo graph and a time axis through cairo, and sends the
 * result to a COutputFile. DrawBeatPlot makes the surface for the format, Render does the drawing,
 * and the surface is then written out: a PNG is drawn in memory and encoded at the end, while SVG
 * and PDF surfaces are tied to the output from the start. Both ways pass through WriteToOutput.
 * Render turns the layout into boxes and a Window, which the drawing functions share so that
 * beats, tempo dots and axis ticks line up.
 */
#include "tools/cadenz/results/BeatPlot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/cadenz/cli/ToolError.h"

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// y grows downwards in cairo, so the bottom is the larger value.
struct Box {
    double left, top, width, height;
    double Bottom() const { return top + height; }
};

// The ends of the tempo scale. A tempo outside them is drawn on the edge: 230 lands where 200
// does.
constexpr double kMinTempo = 40.0;
constexpr double kMaxTempo = 200.0;

// The smallest step that cuts the window into at most 14 parts: for 180 s, 10 gives 18 and is too
// fine, 15 gives 12 and is taken. Windows above 8400 s get 1200.
double TickStep(double seconds)
{
    for (double step : {0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0}) {
        if (seconds / step <= 14.0)
            return step;
    }
    return 1200.0;
}

// 75 reads "1:15" and 7.5 reads "7.5s"; hours stay in minutes, so 3600 reads "60:00".
std::string TimeLabel(double t)
{
    char text[32];
    if (t >= 60.0)
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
    else
        std::snprintf(text, sizeof text, "%gs", t);
    return text;
}

void DrawText(cairo_t* cr, double x, double y, const std::string& text, double size,
              bool alignRight = false)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // With alignRight, x is where the text ends, so the start moves back by its advance.
    cairo_move_to(cr, alignRight ? x - extents.x_advance : x, y);
    cairo_show_text(cr, text.c_str());
}

// The stretch of the file the picture shows.
struct Window {
    double start;
    // Must be above zero, since ColumnOf and DrawTempo divide by it; Render sees to that.
    double duration;
};

void DrawWave(cairo_t* cr, const CWaveOverview& wave, const Box& box, const Window& window)
{
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.80, 0.80, 0.84);
    cairo_rectangle(cr, box.left, box.top + std::floor(box.height / 2), box.width, 1);
    cairo_fill(cr);

    const int64_t frames = wave.Frames();
    if (frames == 0)
        return;
    const auto rate = static_cast<double>(wave.SampleRate());
    // Both ends are held inside the file, and `to` never falls below `from`. A window past the end
    // of the audio gives an empty range, and only the background is drawn.
    const auto from = std::clamp(static_cast<int64_t>(window.start * rate), int64_t{0}, frames);
    const auto to = std::clamp(static_cast<int64_t>((window.start + window.duration) * rate), from,
                               frames);
    if (to == from)
        return;
    const int columns = static_cast<int>(box.width);
    const double middle = box.top + box.height / 2;
    // Two units stay free above and below a full-scale wave.
    const double scale = box.height / 2 - 2;
    cairo_set_source_rgb(cr, 0.20, 0.40, 0.65);
    for (int x = 0; x < columns; ++x) {
        // Multiplying before dividing lets each column begin where the one before it ended: 100
        // frames on 50 columns give column 3 frames 6 to 8. With fewer frames than columns the
        // range would be empty, so `last` is at least first + 1 and neighbouring columns repeat a
        // frame.
        const int64_t first = from + (to - from) * x / columns;
        const int64_t last = std::min(to, std::max(first + 1, from + (to - from) * (x + 1) / columns));
        const CWaveOverview::Range range = wave.Extremes(first, last);
        const double high = std::clamp(static_cast<double>(range.high), -1.0, 1.0);
        const double low = std::clamp(static_cast<double>(range.low), -1.0, 1.0);
        const double top = std::floor(middle - high * scale);
        // At least one unit high, so that silence still shows as a line.
        const double bottom = std::max(top + 1, std::ceil(middle - low * scale));
        cairo_rectangle(cr, box.left + x, top, 1, bottom - top);
    }
    cairo_fill(cr);
}

// The left edge of the column for a time: with a window from 10 s lasting 20 s and a box at 48
// that is 100 wide, 15 s gives 48 + 25 = 73.
double ColumnOf(double seconds, const Window& window, const Box& box)
{
    return box.left + std::floor((seconds - window.start) / window.duration * box.width);
}

bool InWindow(double seconds, const Window& window)
{
    return seconds >= window.start && seconds <= window.start + window.duration;
}

// Beats closer than this many columns would cover the waveform.
constexpr double kDenseColumns = 4.0;

// Only beats inside the window count. A box 800 wide takes 200 beats as full lines; the 201st
// makes them dense.
bool BeatsAreDense(const std::vector<BeatMark>& beats, const Window& window, const Box& box)
{
    const auto shown = std::count_if(beats.begin(), beats.end(),
                                     [&](const BeatMark& b) { return InWindow(b.time, window); });
    return static_cast<double>(shown) * kDenseColumns > box.width;
}

// A full-height line per beat where they are sparse; else a tick in the
// strip `ticks` below the waveform, which stays in sight.
void DrawBeats(cairo_t* cr, const std::vector<BeatMark>& beats, const Window& window,
               const Box& box, const std::optional<Box>& ticks)
{
    const Box& where = ticks ? *ticks : box;
    cairo_set_source_rgb(cr, kBeatMarkColour.red, kBeatMarkColour.green, kBeatMarkColour.blue);
    for (const BeatMark& beat : beats) {
        if (!InWindow(beat.time, window))
            continue;
        // A beat exactly at the window's end maps to one column past the box, and is pulled back
        // into the last.
        const double x = std::min(ColumnOf(beat.time, window, where), where.left + where.width - 1);
        cairo_rectangle(cr, x, where.top, 1, where.height);
    }
    cairo_fill(cr);
}

void DrawTempo(cairo_t* cr, const std::vector<BeatMark>& beats, const Window& window,
               const Box& box)
{
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.95);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_fill(cr);
    // Maps a tempo to a height, with fast at the top: 120 is halfway from 40 to 200 and lands in
    // the middle of the box.
    const auto yOf = [&](double bpm) {
        const double t = (std::clamp(bpm, kMinTempo, kMaxTempo) - kMinTempo) / (kMaxTempo - kMinTempo);
        return box.Bottom() - t * box.height;
    };
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    for (double bpm : {60.0, 100.0, 140.0, 180.0}) {
        // The marks gather in one path, which the fill after the loop paints; the labels are drawn
        // at once.
        cairo_rectangle(cr, box.left - 4, std::floor(yOf(bpm)), 4, 1);
        DrawText(cr, box.left - 6, yOf(bpm) + 4, std::to_string(static_cast<int>(bpm)), 10, true);
    }
    cairo_fill(cr);
    DrawText(cr, box.left + 4, box.top + 12, "tempo (BPM)", 10);

    cairo_set_source_rgb(cr, 0.15, 0.50, 0.25);
    for (const BeatMark& beat : beats) {
        // A tempo of zero or less gets no dot, as clamping would show it as 40.
        if (beat.tempo <= 0 || !InWindow(beat.time, window))
            continue;
        const double x = box.left + (beat.time - window.start) / window.duration * box.width;
        // Without a new sub-path cairo would join each arc to the previous dot by a line, and the
        // fill would cover the area between them.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, yOf(beat.tempo), 2.0, 0, 2 * M_PI);
    }
    cairo_fill(cr);
}

// Each label centred on its tick, moved in where it would leave the picture.
void DrawTimeAxis(cairo_t* cr, const Window& window, const Box& box, double pictureWidth)
{
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_font_size(cr, 10);
    const double step = TickStep(window.duration);
    // The loop starts at the first multiple of the step inside the window: from 7 s with a step of
    // 2 that is 8. The slack of 1e-9 keeps a tick on either edge from being lost to rounding.
    const double end = window.start + window.duration;
    // max() keeps the first tick at 0 from reading "-0s".
    for (double t = std::max(0.0, std::ceil(window.start / step - 1e-9) * step); t <= end + 1e-9;
         t += step) {
        const double x = ColumnOf(t, window, box);
        cairo_rectangle(cr, x, box.Bottom(), 1, 4);
        const std::string label = TimeLabel(t);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.c_str(), &extents);
        const double left =
            std::clamp(x - extents.x_advance / 2, 2.0, pictureWidth - extents.x_advance - 2.0);
        DrawText(cr, left, box.Bottom() + 16, label, 10);
    }
    cairo_fill(cr);
}

// The closure is the COutputFile given when the surface was made or the PNG written. A failed
// Write becomes a cairo error, which DrawBeatPlot finds in the status.
cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<COutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

void Render(cairo_t* cr, const CWaveOverview& wave, const std::vector<BeatMark>& beats,
            const std::string& title, const PlotLayout& layout)
{
    // Crisp one-pixel marks, so that each beat is one column of its colour.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    const double left = 48, right = 16, top = 34, bottom = 28, gap = 10;
    const double inner = layout.height - top - bottom - gap;
    Box waveBox{left, top, layout.width - left - right, std::floor(inner * 0.72)};
    // Takes what the waveform leaves, so the parts add up to the picture: a height of 400 has 328
    // inside, split into 236 and 92. It is worked out before the tick strip shortens waveBox, so
    // the tempo graph does not move.
    const Box tempoBox{left, waveBox.Bottom() + gap, waveBox.width, inner - waveBox.height};
    // With no frames a length of one second stands in, which keeps the window's duration above
    // zero.
    const double length =
        wave.Frames() > 0 ? static_cast<double>(wave.Frames()) / wave.SampleRate() : 1.0;
    // An end that is not after the start means up to the end of the audio, and a later end is cut
    // to it.
    const double end = layout.end > layout.start ? std::min(layout.end, length) : length;
    const Window window{layout.start, end > layout.start ? end - layout.start : length};

    // Dense beats go to a strip of ticks under the waveform.
    constexpr double kTickStrip = 8;
    std::optional<Box> ticks;
    if (BeatsAreDense(beats, window, waveBox)) {
        // The strip and its gap of 2 come out of the waveform's own height, so the ticks end where
        // the waveform box did before.
        waveBox.height -= kTickStrip + 2;
        ticks = Box{waveBox.left, waveBox.Bottom() + 2, waveBox.width, kTickStrip};
    }
    DrawWave(cr, wave, waveBox, window);
    DrawBeats(cr, beats, window, waveBox, ticks);
    // The round tempo dots need smoothing; the axis ticks after them are one-pixel marks again.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    DrawTempo(cr, beats, window, tempoBox);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    DrawTimeAxis(cr, window, tempoBox, layout.width);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    DrawText(cr, left, 22, title, 14);
}

// The surface keeps the address of `output` and may write to it until it is finished, so `output`
// must outlive it.
cairo_surface_t* VectorSurface(EPlotFormat format, COutputFile& output, const PlotLayout& layout)
{
    if (format == EPlotFormat::Svg)
        return cairo_svg_surface_create_for_stream(&WriteToOutput, &output, layout.width,
                                                   layout.height);
    return cairo_pdf_surface_create_for_stream(&WriteToOutput, &output, layout.width,
                                               layout.height);
}

}  // namespace

// Only the last extension counts, in either case: "a.svg.PNG" is a PNG. A file named just ".png"
// has no extension and gives nothing.
std::optional<EPlotFormat> PlotFormatFor(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png")
        return EPlotFormat::Png;
    if (ext == ".svg")
        return EPlotFormat::Svg;
    if (ext == ".pdf")
        return EPlotFormat::Pdf;
    return std::nullopt;
}

void DrawBeatPlot(const CWaveOverview& wave, const std::vector<BeatMark>& beats,
                  const std::string& title, EPlotFormat format, COutputFile& output,
                  const PlotLayout& layout)
{
    const bool png = format == EPlotFormat::Png;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height)
            : VectorSurface(format, output, layout));
    {
        // The context is released at the end of this block, before the surface is written out.
        std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
        Render(context.get(), wave, beats, title, layout);
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (png) {
        // Completes pending drawing before the pixels are read.
        cairo_surface_flush(surface.get());
        status = cairo_surface_write_to_png_stream(surface.get(), &WriteToOutput, &output);
    } else {
        // Finishing sends out the rest of the document, so the status is read only afterwards: a
        // write that fails this late would otherwise go unnoticed.
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    if (status != CAIRO_STATUS_SUCCESS)
        throw FileError(output.Shown(), std::string("cannot write: ") + std::strerror(errno));
}
