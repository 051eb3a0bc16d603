/*
 * Reads and writes audio through libsndfile and settles the name and format of an output. A reader
 * takes its AudioFormat from the file's header, OutputFormatFor derives the output's format from
 * it, and a writer encodes into the descriptor of a CAtomicOutput that it does not own. On a
 * writer the order is CopyTextFrom, the Write calls, then Finish, and only after that the Commit
 * of the output.
 */
#include "tools/cadenz/AudioFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/cadenz/ToolError.h"

namespace {

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ExtensionOf(const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    // Drops the dot: "Song.FLAC" gives "flac", and a name without an extension gives an empty
    // string.
    return ext.empty() ? ext : Lower(ext.substr(1));
}

std::string MajorExtension(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.extension)
        return "audio";
    return info.extension;
}

// Common spellings that libsndfile lists under another extension.
std::string CanonicalExtension(const std::string& ext)
{
    // OutputFormatFor passes both file names through here, so "x.aif" and "y.aiff" count as the
    // same container.
    if (ext == "aif" || ext == "aifc")
        return "aiff";
    if (ext == "ogg" || ext == "opus")
        return "oga";
    if (ext == "mp3" || ext == "mp2")
        return "m1a";
    if (ext == "wave")
        return "wav";
    return ext;
}

int MajorFormatForExtension(const std::string& ext)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The command reads the list index from info.format and puts the format's code in its
        // place. The first format with a matching extension wins, and 0 means none matched.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
            info.extension && ext == info.extension)
            return info.format;
    }
    return 0;
}

bool IsIntegerRange(int format)
{
    return !KeepsEveryValue(format);
}

}  // namespace

CAudioReader::CAudioReader(const std::string& path) : m_path(path)
{
    SF_INFO info{};
    m_pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (m_pFile == nullptr) {
        std::error_code ec;
        // Tells a missing file apart from one that libsndfile cannot decode.
        if (!std::filesystem::exists(path, ec))
            throw FileError(path, "no such file");
        throw FileError(path, std::string("cannot read: ") + sf_strerror(nullptr));
    }
    m_format = {info.format, info.channels, info.samplerate, info.frames};
}

CAudioReader::~CAudioReader()
{
    sf_close(m_pFile);
}

int64_t CAudioReader::Read(float* interleaved, int64_t frames)
{
    const sf_count_t got = sf_readf_float(m_pFile, interleaved, frames);
    // A short count is normal at the end of the data; only one that comes with an error is a
    // failure.
    if (got < frames && sf_error(m_pFile) != SF_ERR_NO_ERROR)
        throw FileError(m_path, std::string("cannot read: ") + sf_strerror(m_pFile));
    return got;
}

CAudioWriter::CAudioWriter(CAtomicOutput& output, const AudioFormat& format) : m_output(output)
{
    SF_INFO info{};
    info.format = format.format;
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    m_nChannels = format.channels;
    // SF_FALSE leaves the descriptor open when libsndfile closes its handle, because
    // CAtomicOutput::Commit still has to sync and close it.
    m_pFile = sf_open_fd(output.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (m_pFile == nullptr)
        throw FileError(output.FinalPath(), std::string("cannot write: ") + sf_strerror(nullptr));
    if (IsIntegerRange(format.format)) {
        // Without this setting, samples beyond full scale would wrap around to the opposite sign
        // when converted to integers.
        sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        m_bCountClipping = true;
    }
}

CAudioWriter::~CAudioWriter()
{
    if (m_pFile != nullptr)
        sf_close(m_pFile);
}

void CAudioWriter::Write(const float* interleaved, int64_t frames)
{
    if (m_bCountClipping) {
        // The count is in samples, not frames: 100 stereo frames are 200 floats. Exactly 1.0 or
        // -1.0 is not counted as clipped.
        const float* end = interleaved + frames * m_nChannels;
        m_nClipped += std::count_if(interleaved, end, [](float x) { return x > 1.0f || x < -1.0f; });
    }
    if (sf_writef_float(m_pFile, interleaved, frames) != frames)
        throw FileError(m_output.FinalPath(),
                        std::string("cannot write: ") + sf_strerror(m_pFile));
}

void CAudioWriter::Finish()
{
    const int result = sf_close(m_pFile);
    // The handle is gone even when closing failed, so it is cleared to keep the destructor from
    // closing it again. The message is therefore made from the returned code.
    m_pFile = nullptr;
    if (result != 0)
        throw FileError(m_output.FinalPath(), std::string("cannot write: ") + sf_error_number(result));
}

bool KeepsEveryValue(int format)
{
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Puts ".cadenz" before the last extension: "a/song.flac" becomes "a/song.cadenz.flac". An input
// without an extension gets the usual one of its format.
std::string DefaultOutputPath(const std::string& input, int format)
{
    const std::filesystem::path path(input);
    std::string ext = path.extension().string();
    if (ext.empty())
        ext = "." + MajorExtension(format);
    const std::filesystem::path name = path.stem().string() + ".cadenz" + ext;
    return (path.parent_path() / name).string();
}

// Keeps the input's format unless the output's extension names another container that libsndfile
// lists. An unknown extension therefore changes nothing, while a 24-bit FLAC input written to
// "x.wav" becomes a 24-bit WAV.
int OutputFormatFor(const std::string& output, const std::string& input,
                    const AudioFormat& inputFormat)
{
    const std::string ext = CanonicalExtension(ExtensionOf(output));
    if (ext.empty() || ext == CanonicalExtension(ExtensionOf(input)) ||
        ext == MajorExtension(inputFormat.format))
        return inputFormat.format;
    const int major = MajorFormatForExtension(ext);
    if (major == 0)
        return inputFormat.format;
    // Only the sample type is carried over; the byte order bits are left out, so the new container
    // uses its default order.
    const int format = major | (inputFormat.format & SF_FORMAT_SUBMASK);
    SF_INFO info{};
    info.format = format;
    info.channels = inputFormat.channels;
    info.samplerate = inputFormat.sampleRate;
    if (!sf_format_check(&info))
        throw UsageError(output + ": a ." + ExtensionOf(output) +
                         " file cannot hold the sample type of " + input);
    return format;
}

void CAudioWriter::CopyTextFrom(const CAudioReader& reader)
{
    for (int field = SF_STR_FIRST; field <= SF_STR_LAST; ++field) {
        // Fields that the input lacks come back as null and are skipped.
        if (const char* text = sf_get_string(reader.Handle(), field))
            sf_set_string(m_pFile, field, text);
    }
}
