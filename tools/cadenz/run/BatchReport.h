// What a batch tells of itself: each input's entry in the results log as
// it finishes, and the count at the end (succeeded, skipped, failed).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/cadenz/results/ResultsLog.h"
#include "tools/cadenz/run/FileJob.h"

class CBatchReport {
public:
    // `files`: the inputs to be run; `log` may be null (no --log).
    CBatchReport(std::size_t files, std::unique_ptr<CResultsLog> log);

    // Safe from the worker threads, each file's calls on one thread.
    void Started(std::size_t file);
    void Done(std::size_t file, const FileTask& task, const FileResult& result, int sampleRate);
    void Failed(std::size_t file, const std::string& input, const std::string& reason);
    // Inputs left alone before the run: logged when `reason` is given.
    void Skipped(const std::string& input, const std::string& reason);
    void SkippedUnlogged(std::size_t count) { m_nSkipped += count; }

    // "12 succeeded, 3 skipped, 1 failed".
    std::string CountLine() const;
    bool AnyFailed() const { return m_nFailed > 0; }
    // The log's write error, if there was one: "LOG: cannot write: ...".
    std::string LogProblem() const;

private:
    struct Clock {
        double wall = 0.0;
        double cpu = 0.0;
    };
    static Clock Now();
    void Append(std::size_t file, LogEntry& entry);
    // Keeps the first write error, for the end of the run.
    void NoteLogError(int error);

    std::unique_ptr<CResultsLog> m_log;
    std::vector<Clock> m_started;
    std::atomic<std::size_t> m_nSucceeded{0};
    std::atomic<std::size_t> m_nSkipped{0};
    std::atomic<std::size_t> m_nFailed{0};
    std::atomic<int> m_nLogError{0};
};
