// What the user sees while files are processed, on standard error: a bar
// on a terminal, else one line per finished file; errors always.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

enum class EProgressMode {
    Bar,
    Lines,
    Quiet,
};

// The bar on a terminal, lines otherwise, nothing but errors when quiet.
EProgressMode ProgressModeFor(bool quiet, std::FILE* stream);

// Safe to call from the worker threads.
class CProgress {
public:
    // `expectedFrames`: per file, as the headers tell (0 when unknown).
    CProgress(EProgressMode mode, std::FILE* stream, std::vector<int64_t> expectedFrames);
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;
    ~CProgress();

    void Advance(std::size_t file, int64_t framesDone);
    // The line that tells of one finished file. Lines come out in the
    // order of the files, whatever order they finish in.
    void FileDone(std::size_t file, const std::string& line);
    // An error that ends a file: "cadenz: " and the message, in its place
    // among the files' lines, in every mode.
    void FileFailed(std::size_t file, const std::string& message);
    // "cadenz: " and the message, in every mode.
    void Error(const std::string& message);
    void Finish();

private:
    void DrawBar(bool force);
    // Prints the lines of the files up to the first still running.
    void PrintReady();
    void ClearBar();

    EProgressMode m_eMode;
    std::FILE* m_pStream;
    std::vector<int64_t> m_expected;
    std::vector<int64_t> m_done;
    std::size_t m_nFinished = 0;
    struct Told {
        bool ready = false;
        bool quietToo = false;  // an error shows even when quiet
        std::string line;
    };
    std::vector<Told> m_told;  // per file
    std::size_t m_nNextTold = 0;
    int64_t m_nTotal = 0;
    bool m_bBarShown = false;
    std::chrono::steady_clock::time_point m_lastDraw;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::mutex m_mutex;
};
