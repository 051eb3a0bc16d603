// Audio files through libsndfile: reading every format it reads, writing
// in the input's own format and sample type.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/audio/PcmPacking.h"
#include "tools/cadenz/audio/PipeSource.h"
#include "tools/cadenz/audio/RawFormat.h"
#include "tools/cadenz/audio/SampleType.h"

struct AudioFormat {
    int format = 0;  // libsndfile's major format | sample type | byte order
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;  // as the header tells; may be unknown (negative)
};

// The name of standard input on the command line.
inline constexpr const char* kStandardStream = "-";
// "standard input" for "-", else the path.
std::string ShownInput(const std::string& path);

class CAudioReader {
public:
    // "-" reads standard input, whose type comes from the stream itself.
    // With `raw` given, the input is headerless samples of that format.
    // A file error names the file and the reason.
    explicit CAudioReader(const std::string& path, const RawFormat& raw = {});
    CAudioReader(const CAudioReader&) = delete;
    CAudioReader& operator=(const CAudioReader&) = delete;
    ~CAudioReader();

    const AudioFormat& Format() const { return m_format; }
    const std::string& Path() const { return m_path; }
    std::string Shown() const { return ShownInput(m_path); }
    // Up to `frames` interleaved frames; fewer only at the end. A file
    // error when the data cannot be read.
    int64_t Read(float* interleaved, int64_t frames);
    SNDFILE* Handle() const { return m_pFile; }
    // The frames a WAV header promises where the file holds fewer, or
    // where a stream's header tells; -1 when it does not say.
    int64_t PromisedFrames() const { return m_nPromised; }

    // Whether ReadAgain can go back to the start: a file (not a pipe) whose
    // samples are stored as they are, so that they decode the same again.
    bool CanReadAgain() const;
    // Back to the first frame, for Read. A file error when the file changed
    // since it was opened (or nothing can be read again).
    void ReadAgain();
    // A file error when the file changed since it was opened.
    void CheckUnchanged() const;

private:
    std::string m_path;
    // The file as it was opened, and a descriptor that keeps it: a file
    // renamed over it since then is not the one read.
    int m_nOpened = -1;
    struct stat m_opened {};
    std::unique_ptr<CPipeSource> m_pipe;  // FLAC on a pipe; outlives m_pFile
    SNDFILE* m_pFile = nullptr;
    AudioFormat m_format;
    int64_t m_nPromised = -1;
    PcmLayout m_layout;  // integer PCM of a file the reader unpacks itself, else none
    std::vector<unsigned char> m_packed;
};

class CAudioWriter : public CAudioSink {
public:
    // Writes into `output`. Integer sample types clip instead of wrapping.
    // A stream that cannot seek gets WAV with its sizes marked unknown, or
    // the formats libsndfile writes to pipes; others are a file error.
    CAudioWriter(COutputFile& output, const AudioFormat& format);
    CAudioWriter(const CAudioWriter&) = delete;
    CAudioWriter& operator=(const CAudioWriter&) = delete;
    ~CAudioWriter() override;

    // Title, artist and the other text fields, before the first Write.
    void CopyTextFrom(const CAudioReader& reader);
    void Write(const float* interleaved, int64_t frames) override;
    // A file this run renames into place can be emptied and begun again.
    bool CanRestart() const override { return m_output.IsTemporary(); }
    void Restart() override;
    // Completes the file (header included); the output still needs Commit.
    void Finish();
    // Samples beyond full scale that the sample type had to clip.
    int64_t ClippedSamples() const { return m_nClipped; }

private:
    // The system's reason for a failure that just happened (errno, or a
    // full file system), or 0 when it gave none.
    int SystemError() const;
    std::string WriteFailure(const char* libraryText) const;
    void Open();
    SNDFILE* OpenStream(SF_INFO& info);
    SNDFILE* OpenDescriptor(SF_INFO& info);
    // libsndfile's I/O on a stream that carries WAV: the raw samples after
    // the header, which goes out with the first of them. Its length is
    // where it stands (StreamTell).
    static sf_count_t StreamSeek(sf_count_t offset, int whence, void* self);
    static sf_count_t StreamRead(void* data, sf_count_t count, void* self);
    static sf_count_t StreamWrite(const void* data, sf_count_t count, void* self);
    static sf_count_t StreamTell(void* self);

    COutputFile& m_output;
    bool m_bStreamed = false;
    std::string m_pendingHeader;  // the WAV header, until the first samples
    sf_count_t m_nStreamed = 0;   // bytes of samples written to the stream
    SF_INFO m_info{};  // as the file is opened
    std::vector<std::pair<int, std::string>> m_text;  // the text fields copied in
    SNDFILE* m_pFile = nullptr;
    int m_nChannels = 0;
    bool m_bCountClipping = false;
    int64_t m_nClipped = 0;
    int64_t m_nUnsynced = 0;
    // Packed samples not yet handed to libsndfile.
    void FlushPacked();

    PcmLayout m_layout;  // integer PCM the writer packs itself, else none
    std::vector<unsigned char> m_packed;  // packed samples on their way out, m_nPacked bytes of them
    std::size_t m_nPacked = 0;
};

// Float and double samples keep every value; every other type has a range.
bool KeepsEveryValue(int format);
// "dir/NAME.cadenz.EXT" beside the input.
std::string DefaultOutputPath(const std::string& input, int format);
// The input's format, or the container that `type` names (else the
// output's extension) with the sample type ChooseSampleType picks for it.
// A usage error when the type is unknown or the request does not fit; a
// file error when the container cannot hold the input's channels or rate.
int OutputFormatFor(const std::string& output, const std::string& type, const std::string& input,
                    const AudioFormat& inputFormat, const SampleRequest& request = {});
// The container names -t takes: libsndfile's extensions, "wav", "flac"...
bool IsKnownType(const std::string& type);
