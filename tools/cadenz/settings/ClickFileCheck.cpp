/*
 * Checks a click file and throws a FileError that says what is wrong with it. CheckClickFile looks
 * only at the file and its header, while CheckClickAtRate loads it at the stream's rate and, if
 * that is refused, reads the header again to word the reason.
 */
#include "tools/cadenz/settings/ClickFileCheck.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "clicks/ClickFile.h"
#include "clicks/FileReader.h"
#include "core/Utf16Text.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// Length in the file's own frames and rate, not the stream's; both are above 0 when ReadClickInfo
// returns.
struct ClickInfo {
    int64_t frames;
    int rate;
};

ClickInfo ReadClickInfo(const std::string& path)
{
    // The tests run from the plainest cause to the least, so a missing file or a folder gets its
    // own message instead of libsndfile's.
    const std::string what = "the click file ";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw FileError(path, what + (errno == ENOENT ? "does not exist" : std::strerror(errno)));
    if (S_ISDIR(status.st_mode))
        throw FileError(path, what + "is a directory");
    if (::access(path.c_str(), R_OK) != 0)
        throw FileError(path, what + "cannot be read: " + std::strerror(errno));
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw FileError(path, what + "is not audio that libsndfile reads (" +
                                  sf_strerror(nullptr) + ")");
    // Closed before the header is judged, so the throw below leaves no handle open.
    sf_close(file);
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0)
        throw FileError(path, what + "holds no samples");
    return {info.frames, info.samplerate};
}

// The record keeps the absolute path; below the current folder the
// relative one reads as the user wrote it.
std::string Shown(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_relative(std::filesystem::current_path(ec));
    // From /home/u, /home/u/clicks/a.wav is shown as clicks/a.wav, while /srv/a.wav would begin
    // with ".." and stays whole.
    if (ec || relative.empty() || *relative.begin() == "..")
        return path;
    return relative.string();
}

}  // namespace

void CheckClickFile(const std::string& path)
{
    ReadClickInfo(path);
}

void CheckClickAtRate(const std::string& path, int streamRate)
{
    // Without a positive rate there is nothing to load the click at, so no check is made.
    if (streamRate <= 0)
        return;
    const ClickSamples click =
        LoadClickFile(Utf8ToUtf16(path).c_str(), static_cast<uint32_t>(streamRate));
    if (click.result == EClickLoad::Loaded)
        return;
    // The loader gives no reason beyond these two; a file that opens and
    // holds samples is refused only for its length.
    const ClickInfo info = ReadClickInfo(path);
    if (click.result == EClickLoad::FileEmpty)
        throw FileError(path, "the click file holds no samples");
    char text[160];
    // The length comes from the file's own header: 96000 frames at 48000 Hz read as 2.00 s,
    // whatever the stream's rate.
    std::snprintf(text, sizeof text,
                  "the click file lasts %.2f s; a click must be shorter than %u s",
                  static_cast<double>(info.frames) / info.rate, kMaxClickSeconds);
    throw FileError(Shown(path), text);
}
