#include "tools/cadenz/output/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Links under these lead to open descriptors (/dev/stdout, /proc/self/fd/N):
// renaming over what they show would leave the descriptor's file behind.
bool ThroughDescriptorLinks(const fs::path& path)
{
    const std::string text = path.string();
    return text.rfind("/dev/", 0) == 0 || text.rfind("/proc/", 0) == 0;
}

// Symbolic links are followed by hand so that every step can be seen.
constexpr int kMaxLinks = 40;

}  // namespace

std::string UsablePath(const std::string& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec || absolute.native().size() >= PATH_MAX)
        return fs::path(path).lexically_normal().string();
    return absolute.string();
}

OutputTarget ClassifyOutput(const std::string& path)
{
    OutputTarget target{path, path, EOutputKind::NewFile};
    if (path == "-") {
        target.kind = EOutputKind::StandardOutput;
        return target;
    }
    std::error_code ec;
    // Absolute where it can be had; in a working folder deeper than PATH_MAX
    // the relative name still works for every call below.
    fs::path current = UsablePath(path);
    bool descriptorLink = false;
    for (int step = 0; step < kMaxLinks; ++step) {
        descriptorLink = descriptorLink || ThroughDescriptorLinks(current);
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec)
            break;
        current = (link.is_absolute() ? link : current.parent_path() / link).lexically_normal();
    }
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) {
        target.kind = descriptorLink ? EOutputKind::InPlace : EOutputKind::NewFile;
        target.final = descriptorLink ? path : current.string();
    } else if (S_ISDIR(info.st_mode)) {
        target.kind = EOutputKind::Directory;
    } else if (S_ISREG(info.st_mode) && !descriptorLink) {
        target.kind = EOutputKind::ExistingFile;
        target.final = current.string();
    } else {
        target.kind = EOutputKind::InPlace;
    }
    return target;
}

std::string ShownName(const std::string& path)
{
    return path == "-" ? "standard output" : path;
}
