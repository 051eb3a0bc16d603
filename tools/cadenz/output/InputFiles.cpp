/*
 * Indexes the inputs by canonical path and by device and inode, so that Find also recognises one
 * through a hard link, without walking the list.
 */
#include "tools/cadenz/output/InputFiles.h"

#include <sys/stat.h>

#include "tools/cadenz/output/OutputChecks.h"

CInputFiles::CInputFiles(const std::vector<std::string>& inputs) : m_inputs(inputs)
{
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const std::string& input = m_inputs[i];
        if (input == "-")
            continue;
        // emplace keeps an existing entry, so a repeated input is found as its first mention.
        m_byIdentity.emplace(FileIdentity(input), i);
        struct stat info {};
        if (::stat(input.c_str(), &info) == 0)
            m_byInode.emplace(std::make_pair(info.st_dev, info.st_ino), i);
    }
}

const std::string* CInputFiles::Find(const std::string& path) const
{
    if (const auto named = m_byIdentity.find(FileIdentity(path)); named != m_byIdentity.end())
        return &m_inputs[named->second];
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return nullptr;
    const auto same = m_byInode.find(std::make_pair(info.st_dev, info.st_ino));
    return same == m_byInode.end() ? nullptr : &m_inputs[same->second];
}
