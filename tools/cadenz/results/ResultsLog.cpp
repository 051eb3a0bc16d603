/*
 * Keeps a log of one JSON object per line and reads it back to learn which inputs are done.
 * Appending formats the whole entry first and then hands it to a single write on the descriptor
 * the log object owns. Reading checks each line by itself and passes over those that do not parse,
 * so one damaged line costs only itself. Paths survive the round trip byte for byte, because those
 * JSON cannot hold also travel as hex.
 */
#include "tools/cadenz/results/ResultsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

#include "tools/cadenz/cli/ToolError.h"

namespace {

using nlohmann::json;

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that bytes from 0x80 up give indexes 0 to 15 rather than negative ones: 0xe9
    // becomes "e9".
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Accepts lowercase digits only, as Hex writes them. On false, `bytes` may be untouched or hold
// the part decoded before the bad digit, so use it only on true.
bool FromHex(const std::string& text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    const auto value = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool IsUtf8(const std::string& text)
{
    // dump() in its default strict mode throws a type_error on invalid UTF-8, so a trial run
    // serves as the test.
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the array is offered, so the zero fill ends even a name that was cut
    // short. A failure gives an empty name, and LogLine then leaves "host" out.
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// A write that the kernel cut short (a full disk) leaves part of a line:
// a newline ends it, so that it stays a line of its own that readers skip.
void EndTornLine(int fd)
{
    (void)!::write(fd, "\n", 1);
}

}  // namespace

std::string LogLine(const LogEntry& entry, const std::string& host)
{
    // In the order a reader looks for them: the input and what became of it first.
    nlohmann::ordered_json line;
    const bool utf8 = IsUtf8(entry.path);
    line["path"] = entry.path;
    if (!utf8)
        line["path_hex"] = Hex(entry.path);
    line["status"] = entry.status;
    if (!entry.reason.empty())
        line["reason"] = entry.reason;
    // Failed and skipped entries carry no results, only their status, any reason and the time they
    // cost.
    if (entry.status == kLoggedDone) {
        line["duration"] = entry.duration;
        line["beats"] = entry.beats;
        line["tempo"] = {{"bpm", entry.tempo.tempo},
                         {"low", entry.tempo.low},
                         {"high", entry.tempo.high},
                         {"half_share", entry.tempo.halfShare},
                         {"double_share", entry.tempo.doubleShare}};
        line["outputs"] = entry.outputs;
    }
    line["cpu_seconds"] = entry.cpuSeconds;
    line["wall_seconds"] = entry.wallSeconds;
    if (!host.empty())
        line["host"] = host;
    // The replace handler keeps bad bytes from throwing here. JSON escapes newlines inside strings
    // and no indent is asked for, so the entry stays on one line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool ReadLogLine(const std::string& line, std::string& path, std::string& status)
{
    // With exceptions turned off, a torn line comes back as a discarded value instead of throwing.
    const json entry = json::parse(line, nullptr, false);
    if (entry.is_discarded() || !entry.is_object())
        return false;
    const auto pathField = entry.find("path");
    const auto statusField = entry.find("status");
    if (pathField == entry.end() || !pathField->is_string() || statusField == entry.end() ||
        !statusField->is_string())
        return false;
    // The hex form wins when present, since "path" then holds replacement characters and would not
    // match the input's real name.
    const auto hex = entry.find("path_hex");
    if (hex != entry.end()) {
        if (!hex->is_string() || !FromHex(hex->get<std::string>(), path))
            return false;
    } else {
        path = pathField->get<std::string>();
    }
    status = statusField->get<std::string>();
    return true;
}

std::unordered_set<std::string> LoggedDone(const std::string& log)
{
    std::unordered_set<std::string> done;
    struct stat info {};
    // Only a missing file means an empty set; other failures go on to the open below.
    if (::stat(log.c_str(), &info) != 0 && errno == ENOENT)
        return done;
    std::ifstream in(log, std::ios::binary);
    if (!in)
        throw FileError(log, std::string("cannot read: ") + std::strerror(errno));
    std::string path, status;
    for (std::string line; std::getline(in, line);) {
        // A later failed or skipped line does not take the path out again: one done entry is
        // enough.
        if (ReadLogLine(line, path, status) && status == kLoggedDone)
            done.insert(path);
    }
    // getline also stops at a read error, and a partial set would pass for a complete one.
    if (in.bad())
        throw FileError(log, "cannot read");
    return done;
}

CResultsLog::CResultsLog(const std::string& path) : m_path(path), m_host(HostName())
{
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw FileError(path, std::string("cannot open the log: ") + std::strerror(errno));
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Devices and pipes have no last line to check.
        return;
    }
    if (info.st_size == 0)
        return;
    // The log's own descriptor is write-only, so looking at the last byte takes a second one.
    const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Starting from a newline means that a log which cannot be read back is left as it is.
    char last = '\n';
    if (reader >= 0) {
        if (::pread(reader, &last, 1, info.st_size - 1) != 1)
            last = '\n';
        ::close(reader);
    }
    if (last != '\n')
        EndTornLine(m_fd);
}

CResultsLog::~CResultsLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CResultsLog::Append(const LogEntry& entry)
{
    const std::string line = LogLine(entry, m_host);
    for (;;) {
        const ssize_t wrote = ::write(m_fd, line.data(), line.size());
        if (wrote == static_cast<ssize_t>(line.size()))
            return 0;
        // Interrupted before any byte went out, so repeating the whole line cannot duplicate part
        // of it.
        if (wrote < 0 && errno == EINTR)
            continue;
        // A short write sets no errno, so it is reported as a full disk. The rest is not sent in a
        // second write, which could land after another process's line.
        const int error = wrote < 0 ? errno : ENOSPC;
        if (wrote > 0)
            EndTornLine(m_fd);
        return error;
    }
}
