// --log FILE.jsonl: one JSON object per input as it finishes, so that many
// processes on one machine can share one log and a later run can resume.
// Each line goes out in one write() on a descriptor opened with O_APPEND:
// the kernel puts it whole at the end of the file, never inside another
// process's line. (That holds on a local file system; NFS does not keep
// O_APPEND atomic across hosts, so each host keeps a log of its own.)
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "tools/cadenz/results/TempoSummary.h"

inline constexpr const char* kLoggedDone = "done";
inline constexpr const char* kLoggedFailed = "failed";
inline constexpr const char* kLoggedSkipped = "skipped";

struct LogEntry {
    std::string path;    // as the list or the command line gave it
    std::string status;  // kLoggedDone, kLoggedFailed or kLoggedSkipped
    std::string reason;  // why it failed or was skipped
    double duration = 0.0;  // seconds of audio
    std::size_t beats = 0;
    TempoSummary tempo;
    std::vector<std::string> outputs;  // the files written, "-" for standard output
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
};

// The entry as one JSON object and a newline. A path that is not UTF-8 is
// shown with replacement characters and kept byte for byte in "path_hex".
std::string LogLine(const LogEntry& entry, const std::string& host);
// The key a line names its input by ("path", or "path_hex" decoded), and
// its status; false for a line that is not a whole entry (a crash may
// leave the last line torn).
bool ReadLogLine(const std::string& line, std::string& path, std::string& status);
// The inputs logged as done at least once in `log`; none when it does not
// exist yet.
std::unordered_set<std::string> LoggedDone(const std::string& log);

class CResultsLog {
public:
    // Opens (or creates) the log for appending; a file error when it cannot.
    // When the file ends inside a line (a torn last line), a newline ends
    // that line first, so that the next entry starts a line of its own.
    explicit CResultsLog(const std::string& path);
    CResultsLog(const CResultsLog&) = delete;
    CResultsLog& operator=(const CResultsLog&) = delete;
    ~CResultsLog();

    // Safe from every thread. Returns 0 or the errno of a failed write; a
    // partly written line is ended by a newline so that it stays alone.
    int Append(const LogEntry& entry);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_host;
    int m_fd = -1;
};
