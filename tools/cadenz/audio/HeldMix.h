// The clipping guard's copy of the mixed output, until its peak is known:
// an unnamed temporary file that gives back every sample's bits. The mix
// of 8-, 16- or 24-bit input is the input itself wherever no click sounds,
// so runs of samples that are exactly such values keep that size; a run
// where a click is added holds sums that no sample of that size has (a
// float's 24 bits of mantissa at any scale), and stays float. Given the
// input read again (CDrySource), a run that is the input bit for bit takes
// no room at all: it is read from there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/cadenz/audio/DrySource.h"

class CHeldMix {
public:
    // Bytes per sample for the values of a libsndfile format: 1 for 8-bit
    // PCM, 2 for 16-bit, 3 for 24-bit, else 4 (float): a 32-bit or float
    // sample or a lossy decoder's output has no exact smaller form.
    static int SampleBytesFor(int format);

    // In `folder`; a file error naming it when the file cannot be made.
    // With `dry`, runs that Append finds the same as their input come back
    // from it; it must outlive the held mix.
    CHeldMix(const std::string& folder, int sampleBytes, CDrySource* dry = nullptr);

    // `dry`, where given: the n input samples these are the mix of.
    void Append(const float* samples, int64_t n, const float* dry = nullptr);
    // Back to the first sample, for Read; rewinds the input too.
    void Rewind();
    // Up to `n` samples, as they were appended; fewer only at the end.
    std::size_t Read(float* samples, std::size_t n);

    int64_t Samples() const { return m_nSamples; }
    // Whether Append looks at the input (a CDrySource was given).
    bool TakesInput() const { return m_pDry != nullptr; }
    // Whether some samples are to come from the input.
    bool ReadsInput() const { return m_nDrySamples > 0; }
    // After the last Read: a file error when the input read again changed
    // meanwhile.
    void CheckInput() const;
    // What the file holds of them so far.
    int64_t Bytes() const { return m_nFileBytes; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // A run to the buffer: only its tag where it is its input (`dry`, if
    // any), else in the small size if every sample has it; `run` holds a
    // multiple of four samples, the last run padded with exact ones.
    void Store(const float* run, std::size_t n, const float* dry);
    // The run gathered in m_run, m_nFill samples of it.
    void StoreGathered();
    // The next run from the file into m_run.
    void Load(std::size_t n);
    // Writes the buffer out.
    void Flush();
    // Room in the buffer for `bytes` more, flushing it when it has not.
    unsigned char* Room(std::size_t bytes);
    // At least `bytes` unread in the buffer; false at the file's end.
    bool Fill(std::size_t bytes);
    [[noreturn]] void Failed() const;

    std::string m_folder;
    std::unique_ptr<std::FILE, FileCloser> m_pFile;  // owns the descriptor, read and written directly
    int m_nFd = -1;
    int m_nBytes;
    CDrySource* m_pDry;
    bool m_bRuns;  // the file holds tagged runs, not floats as they are
    // Writing: [0, m_nIoEnd) still to go out; reading: [m_nIoAt, m_nIoEnd) not taken yet.
    std::vector<unsigned char> m_io;
    std::size_t m_nIoAt = 0;
    std::size_t m_nIoEnd = 0;
    std::vector<float> m_run;  // samples of the run being appended or read
    std::vector<float> m_runDry;  // appending: the input of m_run's samples
    bool m_bRunDry = true;        // appending: every sample of m_run had its input
    int64_t m_nDrySamples = 0;    // the first samples, that all had their input
    bool m_bDryEnded = false;     // a sample came without its input
    std::size_t m_nFill = 0;   // appending: samples in m_run; reading: taken from it
    std::size_t m_nLoaded = 0; // reading: samples in m_run
    int64_t m_nSamples = 0;
    int64_t m_nRead = 0;
    int64_t m_nFileBytes = 0;
};
