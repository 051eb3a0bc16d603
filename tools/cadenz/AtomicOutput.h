// An output file that appears only when complete: written to a temporary
// file in the same folder, then renamed into place.
#pragma once

#include <cstddef>
#include <string>

class CAtomicOutput {
public:
    // Creates the temporary file; a file error when the folder refuses it.
    explicit CAtomicOutput(std::string finalPath);
    CAtomicOutput(const CAtomicOutput&) = delete;
    CAtomicOutput& operator=(const CAtomicOutput&) = delete;
    // Removes the temporary file unless committed.
    ~CAtomicOutput();

    const std::string& FinalPath() const { return m_finalPath; }
    int Descriptor() const { return m_fd; }
    // Writes all of it; false on a write error (errno tells why).
    bool Write(const void* data, std::size_t size);
    // Flushes to disk and renames into place; a file error on failure.
    void Commit();

private:
    std::string m_finalPath;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_bCommitted = false;
};
