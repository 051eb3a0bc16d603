// One output of a run. A file appears only when complete: it is written as
// a file without a name in the target's folder (O_TMPFILE), or where the
// file system has none, a hidden temporary file there, and given its name
// when done; a crash leaves nothing behind. A file that appeared at the
// name meanwhile is kept unless the target may replace it (-f). Standard
// output, devices and FIFOs are written into directly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/cadenz/output/OutputTarget.h"
#include "tools/cadenz/output/ReplacedFile.h"
#include "tools/cadenz/output/TempFiles.h"

class COutputFile {
public:
    // A file error when the folder refuses the temporary file or the target
    // cannot be opened. `target` must not be a directory. `spareCore`: a
    // file it replaces has its cached pages dropped on a thread meanwhile
    // (CReplacedFile); with no core to spare that work would only add to
    // the run's, and the rename frees the pages for less.
    COutputFile(const OutputTarget& target, CTempFiles& temps, bool spareCore = true);
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    // Removes the temporary file unless committed.
    ~COutputFile();

    // The name to show the user.
    std::string Shown() const { return ShownName(m_target.path); }
    int Descriptor() const { return m_fd; }
    // False for pipes, FIFOs and terminals: nothing written can be revisited.
    bool Seekable() const;
    // A file that Commit puts into place.
    bool IsTemporary() const { return Renamed(); }
    // Writes all of it; false on a write error (errno tells why).
    bool Write(const void* data, std::size_t size);
    // Starts the disk writes of what a file holds so far, so that Commit's
    // flush finds little left to wait for. Nothing for streams.
    void StartWriteback();
    // Finish, then Publish.
    void Commit();
    // Flushes a file to disk, or closes a stream; a file error on failure.
    // The file is not in place yet.
    void Finish();
    // Puts a finished file in place; a file error on failure, and the
    // file is then gone.
    void Publish();

private:
    bool Renamed() const;
    bool Replaces() const;
    // A file without a name in `folder`, or -1 with errno set.
    static int OpenUnnamed(const std::string& folder);
    // A hidden temporary file beside the target, listed for removal.
    void OpenNamed();
    [[noreturn]] void Fail(const std::string& what, int error) const;

    OutputTarget m_target;
    CTempFiles& m_temps;
    std::string m_tempPath;  // empty for a file without a name
    int m_fd = -1;
    bool m_bFinished = false;
    bool m_bCommitted = false;
    std::optional<CReplacedFile> m_replaced;  // the file at the target when it is one to replace
};
