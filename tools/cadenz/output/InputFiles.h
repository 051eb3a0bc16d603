// The inputs of a run, looked up by the file a path leads to, so that every
// output of a list of thousands is checked against all of them at once
// instead of one by one.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class CInputFiles {
public:
    // "-" (standard input) is kept, but no path leads to it.
    explicit CInputFiles(const std::vector<std::string>& inputs);

    // The input that `path` names (by its spelling made canonical, or by
    // its device and inode), or null.
    const std::string* Find(const std::string& path) const;
    const std::vector<std::string>& All() const { return m_inputs; }

private:
    std::vector<std::string> m_inputs;
    std::map<std::string, std::size_t> m_byIdentity;
    std::map<std::pair<dev_t, ino_t>, std::size_t> m_byInode;
};
