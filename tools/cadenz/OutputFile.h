// One output of a run. A file appears only when complete: it is written to
// a temporary file in the same folder, then renamed into place. Standard
// output, devices and FIFOs are written into directly.
#pragma once

#include <cstddef>
#include <string>

#include "tools/cadenz/OutputTarget.h"
#include "tools/cadenz/TempFiles.h"

class COutputFile {
public:
    // A file error when the folder refuses the temporary file or the target
    // cannot be opened. `target` must not be a directory.
    COutputFile(const OutputTarget& target, CTempFiles& temps);
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    // Removes the temporary file unless committed.
    ~COutputFile();

    // The name to show the user.
    std::string Shown() const { return ShownName(m_target.path); }
    int Descriptor() const { return m_fd; }
    // False for pipes, FIFOs and terminals: nothing written can be revisited.
    bool Seekable() const;
    // A temporary file that Commit renames into place.
    bool IsTemporary() const { return Renamed(); }
    // Writes all of it; false on a write error (errno tells why).
    bool Write(const void* data, std::size_t size);
    // Starts the disk writes of what a file holds so far, so that Commit's
    // flush finds little left to wait for. Nothing for streams.
    void StartWriteback();
    // Flushes a file to disk and renames it into place, or closes the
    // stream; a file error on failure.
    void Commit();

private:
    bool Renamed() const;

    OutputTarget m_target;
    CTempFiles& m_temps;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_bCommitted = false;
};
