// The file an output is to replace, while the output is made: its cached
// pages are dropped on a thread of its own. The rename that replaces the
// file frees what the cache holds of it, and is the longer for each page
// (a 31 MB WAV: 10 ms, against 3 ms once dropped), at the very end of the
// run where nothing overlaps it. The file is only read, never changed.
#pragma once

#include <string>
#include <thread>

class CReplacedFile {
public:
    explicit CReplacedFile(const std::string& path);
    CReplacedFile(const CReplacedFile&) = delete;
    CReplacedFile& operator=(const CReplacedFile&) = delete;
    // Waits for the thread.
    ~CReplacedFile();

    // Returns once the pages are dropped (or the file was not there).
    void Wait();

private:
    std::thread m_thread;
};
