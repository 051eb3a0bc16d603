/*
 * Gathers reports from the worker threads and prints them as lines in file order, with a bar
 * redrawn below them on a terminal. Advance, FileDone and FileFailed record frames or a finished
 * line per file; PrintReady then lets out the lines whose turn has come, and DrawBar turns the
 * summed frames into a fraction and a time left. The public methods take m_mutex and the private
 * helpers run with it held, so a helper that locked it again would deadlock.
 */
#include "tools/cadenz/run/Progress.h"

#include "tools/cadenz/run/BarLine.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

namespace {

// "0:07", "12:34", "1:02:03".
std::string ClockText(double seconds)
{
    // Rounds to the nearest second before splitting, so 59.6 reads "1:00" and not "0:60"; a
    // negative time counts as 0.
    const auto whole = static_cast<long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

EProgressMode ProgressModeFor(bool quiet, std::FILE* stream)
{
    if (quiet)
        return EProgressMode::Quiet;
    return ::isatty(::fileno(stream)) ? EProgressMode::Bar : EProgressMode::Lines;
}

CProgress::CProgress(EProgressMode mode, std::FILE* stream, std::vector<int64_t> expectedFrames)
    : m_eMode(mode),
      m_pStream(stream),
      m_expected(std::move(expectedFrames)),
      m_done(m_expected.size(), 0),
      m_told(m_expected.size())
{
    // A negative count would lower the total and push the fraction past 1.
    for (int64_t& frames : m_expected)
        frames = std::max<int64_t>(frames, 0);
    m_nTotal = std::accumulate(m_expected.begin(), m_expected.end(), int64_t{0});
}

CProgress::~CProgress()
{
    Finish();
}

void CProgress::Advance(std::size_t file, int64_t framesDone)
{
    // The mode is set once, in the constructor, so it can be read before the lock.
    if (m_eMode != EProgressMode::Bar)
        return;
    std::lock_guard lock(m_mutex);
    // Headers can tell too few frames; the cap keeps one file from taking more than its share of
    // the bar.
    m_done[file] = std::min(framesDone, m_expected[file]);
    DrawBar(false);
}

void CProgress::FileDone(std::size_t file, const std::string& line)
{
    std::lock_guard lock(m_mutex);
    // Counts the file as whole even if it ended short of its header's length, so the bar still
    // reaches the end.
    m_done[file] = m_expected[file];
    ++m_nFinished;
    m_told[file] = {true, false, line};
    PrintReady();
}

void CProgress::FileFailed(std::size_t file, const std::string& message)
{
    std::lock_guard lock(m_mutex);
    m_done[file] = m_expected[file];
    ++m_nFinished;
    m_told[file] = {true, true, "cadenz: " + message};
    PrintReady();
}

void CProgress::PrintReady()
{
    bool printed = false;
    // If files 2 and 1 finish before file 0, nothing is printed until file 0 reports; then all
    // three lines come out in one go.
    for (; m_nNextTold < m_told.size() && m_told[m_nNextTold].ready; ++m_nNextTold) {
        Told& told = m_told[m_nNextTold];
        if (m_eMode != EProgressMode::Quiet || told.quietToo) {
            if (!printed)
                ClearBar();
            printed = true;
            std::fprintf(m_pStream, "%s\n", told.line.c_str());
        }
        told.line.clear();
    }
    // Once the last file is finished no bar is drawn again, which leaves the lines as the final
    // output.
    if (m_eMode == EProgressMode::Bar && m_nFinished < m_done.size())
        DrawBar(printed);
    std::fflush(m_pStream);
}

void CProgress::Error(const std::string& message)
{
    std::lock_guard lock(m_mutex);
    ClearBar();
    std::fprintf(m_pStream, "cadenz: %s\n", message.c_str());
    if (m_eMode == EProgressMode::Bar && m_nFinished < m_done.size())
        DrawBar(true);
    std::fflush(m_pStream);
}

void CProgress::Finish()
{
    // The destructor calls this again after an explicit call; printed lines are emptied, so none
    // comes out twice.
    std::lock_guard lock(m_mutex);
    ClearBar();
    // A file that never told (a run cut short) holds back none after it.
    for (Told& told : m_told) {
        if (told.ready && !told.line.empty() && (m_eMode != EProgressMode::Quiet || told.quietToo))
            std::fprintf(m_pStream, "%s\n", told.line.c_str());
        told.line.clear();
    }
    std::fflush(m_pStream);
}

void CProgress::DrawBar(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // At most about ten draws a second, unless the bar is forced or was just cleared.
    if (!force && m_bBarShown && now - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = now;
    const int64_t done = std::accumulate(m_done.begin(), m_done.end(), int64_t{0});
    const double fraction = m_nTotal > 0 ? static_cast<double>(done) / m_nTotal : 0.0;
    // The time left assumes a steady rate: 30 s elapsed at a quarter done gives 30 * 0.75 / 0.25 =
    // 90 s, shown as "1:30 left".
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    // Until a twentieth is done the rate says too little to tell the rest.
    const std::string left =
        fraction >= 0.05 ? ClockText(elapsed * (1.0 - fraction) / fraction) + " left" : "-:-- left";
    const BarState state{fraction, m_nFinished, m_done.size(), ClockText(elapsed), left};
    // The width is asked for on every draw: the window may have changed.
    std::fprintf(m_pStream, "\r\033[K%s", BarLine(state, TerminalColumns(m_pStream)).c_str());
    std::fflush(m_pStream);
    m_bBarShown = true;
}

void CProgress::ClearBar()
{
    if (!m_bBarShown)
        return;
    std::fputs("\r\033[K", m_pStream);
    m_bBarShown = false;
}
