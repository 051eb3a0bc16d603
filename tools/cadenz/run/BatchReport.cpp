/*
 * Keeps the counts of a batch and writes its log entries while files run on several threads.
 * Started stamps a file's slot, and Done or Failed counts the outcome and passes an entry to
 * Append, which fills in the time spent since that stamp. Skipped has no slot and goes to the log
 * directly. The counters and the first log error are atomics, read for the closing lines.
 */
#include "tools/cadenz/run/BatchReport.h"

#include <sys/resource.h>

#include <chrono>
#include <cstring>

namespace {

double Seconds(const struct timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

CBatchReport::CBatchReport(std::size_t files, std::unique_ptr<CResultsLog> log)
    : m_log(std::move(log)), m_started(files)
{
}

CBatchReport::Clock CBatchReport::Now()
{
    Clock clock;
    clock.wall = std::chrono::duration<double>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
    // The whole process's time, user and system: the file's stream runs on
    // threads of its own, which only the process's count includes. Exact
    // when one file runs at a time; with -j N it includes the others' work
    // in the same span.
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        clock.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return clock;
}

void CBatchReport::Started(std::size_t file)
{
    // The vector has its full size from the constructor and does not grow, so threads write
    // separate slots without a lock. A file run again is stamped again, and its times cover the
    // last go only.
    m_started[file] = Now();
}

void CBatchReport::Append(std::size_t file, LogEntry& entry)
{
    if (!m_log)
        return;
    const Clock now = Now();
    entry.wallSeconds = now.wall - m_started[file].wall;
    entry.cpuSeconds = now.cpu - m_started[file].cpu;
    NoteLogError(m_log->Append(entry));
}

void CBatchReport::NoteLogError(int error)
{
    int none = 0;
    // Stores only while the value is still 0, so of two failing threads the first one's error is
    // kept.
    if (error != 0)
        m_nLogError.compare_exchange_strong(none, error);
}

void CBatchReport::Done(std::size_t file, const FileTask& task, const FileResult& result,
                        int sampleRate)
{
    // Counted before the test for a log, so the closing count is right without one.
    ++m_nSucceeded;
    if (!m_log)
        return;
    LogEntry entry;
    entry.path = task.input;
    entry.status = kLoggedDone;
    // 441000 frames at 44100 Hz give 10 seconds; a rate of 0 gives 0 instead of a division by
    // zero.
    entry.duration = sampleRate > 0 ? static_cast<double>(result.frames) / sampleRate : 0.0;
    entry.beats = result.beats.size();
    entry.tempo = result.summary;
    if (!task.noAudio)
        entry.outputs.push_back(task.output.path);
    if (task.beats)
        entry.outputs.push_back(task.beats->path);
    if (task.plot)
        entry.outputs.push_back(task.plot->path);
    Append(file, entry);
}

void CBatchReport::Failed(std::size_t file, const std::string& input, const std::string& reason)
{
    ++m_nFailed;
    LogEntry entry;
    entry.path = input;
    entry.status = kLoggedFailed;
    entry.reason = reason;
    Append(file, entry);
}

void CBatchReport::Skipped(const std::string& input, const std::string& reason)
{
    ++m_nSkipped;
    if (!m_log)
        return;
    LogEntry entry;
    entry.path = input;
    entry.status = kLoggedSkipped;
    entry.reason = reason;
    // Not through Append, which would need a start time; this input never had one.
    NoteLogError(m_log->Append(entry));
}

std::string CBatchReport::CountLine() const
{
    return std::to_string(m_nSucceeded) + " succeeded, " + std::to_string(m_nSkipped) +
           " skipped, " + std::to_string(m_nFailed) + " failed";
}

std::string CBatchReport::LogProblem() const
{
    if (m_nLogError == 0 || !m_log)
        return std::string();
    return m_log->Path() + ": cannot write: " + std::strerror(m_nLogError);
}
