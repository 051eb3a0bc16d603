/*
 * Makes the parent folder of each path in turn and stops at the first failure, so folders made
 * earlier stay.
 */
#include "tools/cadenz/output/OutputFolders.h"

#include <filesystem>
#include <system_error>

std::string MakeFoldersFor(const std::vector<std::string>& paths)
{
    namespace fs = std::filesystem;
    for (const std::string& path : paths) {
        const fs::path folder = fs::path(path).parent_path();
        if (folder.empty() || path == "-")
            continue;
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            continue;
        fs::create_directories(folder, ec);
        // An error counts only while the folder is still missing.
        if (ec && !fs::is_directory(folder))
            return folder.string() + ": cannot make the folder: " + ec.message();
    }
    return std::string();
}
