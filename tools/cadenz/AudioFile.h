// Audio files through libsndfile: reading every format it reads, writing
// in the input's own format and sample type.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/cadenz/AtomicOutput.h"

struct AudioFormat {
    int format = 0;  // libsndfile's major format | sample type | byte order
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;  // as the header tells; may be unknown (negative)
};

class CAudioReader {
public:
    // A file error names the file and libsndfile's reason.
    explicit CAudioReader(const std::string& path);
    CAudioReader(const CAudioReader&) = delete;
    CAudioReader& operator=(const CAudioReader&) = delete;
    ~CAudioReader();

    const AudioFormat& Format() const { return m_format; }
    const std::string& Path() const { return m_path; }
    // Up to `frames` interleaved frames; fewer only at the end. A file
    // error when the data cannot be read.
    int64_t Read(float* interleaved, int64_t frames);
    SNDFILE* Handle() const { return m_pFile; }

private:
    std::string m_path;
    SNDFILE* m_pFile = nullptr;
    AudioFormat m_format;
};

class CAudioWriter {
public:
    // Writes into `output`'s temporary file. Integer sample types clip
    // instead of wrapping.
    CAudioWriter(CAtomicOutput& output, const AudioFormat& format);
    CAudioWriter(const CAudioWriter&) = delete;
    CAudioWriter& operator=(const CAudioWriter&) = delete;
    ~CAudioWriter();

    // Title, artist and the other text fields, before the first Write.
    void CopyTextFrom(const CAudioReader& reader);
    void Write(const float* interleaved, int64_t frames);
    // Completes the file (header included); the output still needs Commit.
    void Finish();
    // Samples beyond full scale that the sample type had to clip.
    int64_t ClippedSamples() const { return m_nClipped; }

private:
    CAtomicOutput& m_output;
    SNDFILE* m_pFile = nullptr;
    int m_nChannels = 0;
    bool m_bCountClipping = false;
    int64_t m_nClipped = 0;
};

// Float and double samples keep every value; every other type has a range.
bool KeepsEveryValue(int format);
// "dir/NAME.cadenz.EXT" beside the input.
std::string DefaultOutputPath(const std::string& input, int format);
// The input's format, or the container that the output's extension names
// with the input's sample type. A usage error when they do not combine.
int OutputFormatFor(const std::string& output, const std::string& input,
                    const AudioFormat& inputFormat);
