/*
 * Keeps the list of unfinished files under one mutex, so that renaming, forgetting and the removal
 * on interruption cannot overlap.
 */
#include "tools/cadenz/TempFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

void CTempFiles::Add(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_paths.insert(path);
}

void CTempFiles::Forget(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_paths.erase(path);
}

int CTempFiles::Commit(const std::string& temp, const std::string& final)
{
    std::lock_guard lock(m_mutex);
    if (std::rename(temp.c_str(), final.c_str()) != 0)
        return errno;
    m_paths.erase(temp);
    return 0;
}

void CTempFiles::RemoveAllAndHold()
{
    // Left locked on return: a later Add, Forget or Commit blocks, so no output is renamed during
    // the shutdown.
    m_mutex.lock();
    for (const std::string& path : m_paths)
        ::unlink(path.c_str());
    m_paths.clear();
}
