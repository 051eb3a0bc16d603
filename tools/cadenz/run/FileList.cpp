/*
 * Reads a list of paths whole from a file or standard input, then splits it into names. Reading
 * comes first and parsing works on the complete text, so a name cut by the read buffer's edge
 * needs no special care. Errors from both steps go through one helper that names the list.
 */
#include "tools/cadenz/run/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/cadenz/cli/ToolError.h"

namespace {

std::string Shown(const std::string& source)
{
    return source == "-" ? "standard input" : source;
}

CToolError ListError(const std::string& source, const std::string& cause)
{
    return UsageError("--files-from " + Shown(source) + ": " + cause);
}

}  // namespace

std::vector<std::string> ParseFileList(std::string_view text, bool nulSeparated,
                                       const std::string& source)
{
    const char end = nulSeparated ? '\0' : '\n';
    std::vector<std::string> paths;
    std::size_t entry = 0;
    while (!text.empty()) {
        ++entry;
        const std::size_t stop = text.find(end);
        std::string_view name = text.substr(0, stop);
        // Without a terminator the rest becomes empty, which ends the loop after this last name.
        text = stop == std::string_view::npos ? std::string_view() : text.substr(stop + 1);
        if (!nulSeparated) {
            // Before the empty test, so that a line holding just a CR counts as blank.
            if (!name.empty() && name.back() == '\r')
                name.remove_suffix(1);
            if (name.find('\0') != std::string_view::npos)
                throw ListError(source, "line " + std::to_string(entry) +
                                            " holds a NUL byte; a list of names ended by NUL "
                                            "(find -print0) needs -0");
        }
        if (name.empty())
            continue;
        if (name == "-")
            throw ListError(source, (nulSeparated ? "entry " : "line ") + std::to_string(entry) +
                                        ": - (standard input) cannot be listed; a file named - "
                                        "is ./-");
        paths.emplace_back(name);
    }
    return paths;
}

std::vector<std::string> ReadFileList(const std::string& source, bool nulSeparated)
{
    const int fd = source == "-" ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ListError(source, std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            if (fd != STDIN_FILENO)
                ::close(fd);
            throw ListError(source, std::strerror(error));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // Standard input was not opened here and stays open.
    if (fd != STDIN_FILENO)
        ::close(fd);
    return ParseFileList(text, nulSeparated, source);
}
