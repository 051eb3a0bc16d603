#include "tools/cadenz/audio/AudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/audio/PromisedLength.h"
#include "tools/cadenz/audio/WavStream.h"

namespace {

// Samples beyond full scale, four at a time; a NaN counts for neither side.
int64_t CountBeyondFullScale(const float* samples, int64_t n)
{
    const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    int64_t count = 0, i = 0;
    while (n - i >= 4) {
        // A lane counts at most 2^30 samples a pass, well within its 32 bits.
        const int64_t end = i + std::min<int64_t>((n - i) & ~int64_t{3}, int64_t{1} << 30);
        __m128i beyond = _mm_setzero_si128();
        for (; i < end; i += 4) {
            const __m128 magnitude = _mm_andnot_ps(sign, _mm_loadu_ps(samples + i));
            beyond = _mm_sub_epi32(beyond, _mm_castps_si128(_mm_cmpgt_ps(magnitude, one)));
        }
        alignas(16) int32_t counts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), beyond);
        count += int64_t{counts[0]} + counts[1] + counts[2] + counts[3];
    }
    for (; i < n; ++i)
        count += std::fabs(samples[i]) > 1.0f ? 1 : 0;
    return count;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ExtensionOf(const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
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
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
            info.extension && ext == info.extension)
            return info.format;
    }
    return 0;
}

// The containers libsndfile writes straight on, never going back to
// finish a header; the others (AIFF, CAF, W64, RF64, VOC...) need a file.
bool StreamsToPipe(int major)
{
    switch (major) {
    case SF_FORMAT_WAV:  // the tool's own stream header
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_PAF:
    case SF_FORMAT_NIST:
    case SF_FORMAT_IRCAM:
    case SF_FORMAT_AVR:
    case SF_FORMAT_PVF:
        return true;
    default:
        return false;
    }
}

std::string NotStreamable(int format)
{
    return "cannot write a ." + MajorExtension(format) +
           " file to a stream (its header is completed at the end); wav, au, flac, ogg, mp3 "
           "and raw can be streamed (-t)";
}

bool IsIntegerRange(int format)
{
    return !KeepsEveryValue(format);
}

}  // namespace

std::string ShownInput(const std::string& path)
{
    return path == kStandardStream ? "standard input" : path;
}

CAudioReader::CAudioReader(const std::string& path, const RawFormat& raw) : m_path(path)
{
    SF_INFO info{};
    if (raw.Given()) {
        info.samplerate = raw.sampleRate;
        info.channels = raw.channels;
        info.format = SF_FORMAT_RAW | raw.subtype | SF_ENDIAN_LITTLE;
    }
    if (path == kStandardStream && raw.Given()) {
        if (::isatty(STDIN_FILENO))
            throw FileError(Shown(), "is a terminal; pipe the audio in (cat song.raw | cadenz - ...)");
        m_pFile = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
        if (m_pFile == nullptr)
            throw FileError(Shown(), std::string("cannot read: ") + sf_strerror(nullptr));
        m_format = {info.format, info.channels, info.samplerate, -1};
        return;
    }
    if (path == kStandardStream) {
        if (::isatty(STDIN_FILENO))
            throw FileError(Shown(), "is a terminal; pipe the audio in (cat song.wav | cadenz - ...)");
        const std::string mark = PipeMark(STDIN_FILENO);
        // libsndfile's CAF reader looks for chunks after the audio before it
        // reads any: on a pipe that would mean holding all of it.
        if (mark == "caff")
            throw FileError(Shown(), "a CAF stream cannot be read from a pipe (its reader looks "
                                     "past the audio before it reads any); give the file's name");
        // FLAC and RF64 go back in what they read while they open: the pipe
        // source keeps it. RF64 read straight from a pipe loses its first frames.
        if (mark == "fLaC" || mark == "RF64") {
            // RF64's reader looks past the audio for chunks; at the length
            // its header declares it finds the end without reading the audio.
            const sf_count_t length = mark == "RF64" ? Rf64StreamLength(PipePeek(STDIN_FILENO, 28)) : 0;
            m_pipe = std::make_unique<CPipeSource>(STDIN_FILENO, length);
            m_pFile = m_pipe->Open(info);
        } else {
            m_pFile = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
        }
        if (m_pFile == nullptr)
            throw FileError(Shown(), std::string("cannot read: ") + sf_strerror(nullptr));
        m_format = {info.format, info.channels, info.samplerate, info.frames};
        // A pipe's header may promise any length; the stream's end decides.
        const bool stream = ::lseek(STDIN_FILENO, 0, SEEK_CUR) < 0;
        if (stream)
            m_format.frames = -1;
        m_nPromised = ::PromisedFrames(m_pFile, info.format, info.channels, stream);
        return;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw FileError(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        throw FileError(path, "is a directory");
    if (::access(path.c_str(), R_OK) != 0)
        throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    // Nonblocking: should a FIFO have taken the file's place, it is not waited on.
    if (S_ISREG(status.st_mode))
        m_nOpened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_nOpened >= 0 && ::fstat(m_nOpened, &m_opened) != 0) {
        ::close(m_nOpened);
        m_nOpened = -1;
    }
    m_pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (m_pFile == nullptr)
        throw FileError(path, std::string("cannot read: ") + sf_strerror(nullptr));
    m_format = {info.format, info.channels, info.samplerate, info.frames};
    m_nPromised = ::PromisedFrames(m_pFile, info.format, info.channels, false);
    m_layout = PackedLayoutOf(
        info.format, sf_command(m_pFile, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE);
}

CAudioReader::~CAudioReader()
{
    sf_close(m_pFile);
    if (m_nOpened >= 0)
        ::close(m_nOpened);
}

bool CAudioReader::CanReadAgain() const
{
    // FLAC stores its integer samples compressed: read again they are
    // decoded again, which the guard leaves to no decoder.
    if (m_nOpened < 0 || !S_ISREG(m_opened.st_mode) || (m_format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return false;
    switch (m_format.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

void CAudioReader::CheckUnchanged() const
{
    // The size and the time of the last write, as make and rsync compare
    // files; not the change time, which a rename over the name moves too.
    struct stat now {};
    const bool same = m_nOpened >= 0 && ::fstat(m_nOpened, &now) == 0 && now.st_dev == m_opened.st_dev &&
                      now.st_ino == m_opened.st_ino && now.st_size == m_opened.st_size &&
                      now.st_mtim.tv_sec == m_opened.st_mtim.tv_sec &&
                      now.st_mtim.tv_nsec == m_opened.st_mtim.tv_nsec;
    if (!same)
        throw FileError(m_path, "changed while it was being read; run again once it is complete");
}

void CAudioReader::ReadAgain()
{
    if (!CanReadAgain())
        throw FileError(m_path, "cannot be read again");
    CheckUnchanged();
    if (sf_seek(m_pFile, 0, SEEK_SET) != 0)
        throw FileError(m_path, std::string("cannot read: ") + sf_strerror(m_pFile));
}

int64_t CAudioReader::Read(float* interleaved, int64_t frames)
{
    if (m_layout.bytes != 0) {
        const std::size_t frameBytes = static_cast<std::size_t>(m_format.channels) * m_layout.bytes;
        const std::size_t bytes = static_cast<std::size_t>(frames) * frameBytes;
        if (m_packed.size() < bytes)
            m_packed.resize(bytes);
        // As sf_readf_float reads: the frames the file holds, the rest zero.
        const sf_count_t read = sf_read_raw(m_pFile, m_packed.data(), static_cast<sf_count_t>(bytes));
        const auto got = static_cast<int64_t>(read > 0 ? static_cast<std::size_t>(read) / frameBytes : 0);
        if (got < frames && sf_error(m_pFile) != SF_ERR_NO_ERROR)
            throw FileError(m_path, std::string("cannot read: ") + sf_strerror(m_pFile));
        const auto samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(m_format.channels);
        UnpackPcm(m_packed.data(), samples, m_layout, interleaved);
        std::fill(interleaved + samples, interleaved + static_cast<std::size_t>(frames) * m_format.channels,
                  0.0f);
        return got;
    }
    const sf_count_t got = sf_readf_float(m_pFile, interleaved, frames);
    if (got < frames && sf_error(m_pFile) != SF_ERR_NO_ERROR)
        throw FileError(m_path, std::string("cannot read: ") + sf_strerror(m_pFile));
    return got;
}

CAudioWriter::CAudioWriter(COutputFile& output, const AudioFormat& format) : m_output(output)
{
    SF_INFO info{};
    info.format = format.format;
    info.channels = format.channels;
    info.samplerate = format.sampleRate;
    m_nChannels = format.channels;
    if (!output.Seekable() && !StreamsToPipe(format.format & SF_FORMAT_TYPEMASK))
        throw FileError(output.Shown(), NotStreamable(format.format));
    if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !output.Seekable()) {
        const int subtype = WavStreamSubtype(format.format & SF_FORMAT_SUBMASK);
        // Sent with the first samples, in one write: a reader that tells the
        // type from what one read returns (sox on a pipe) sees the header
        // and data together.
        m_pendingHeader = WavStreamHeader(subtype, format.channels, format.sampleRate);
        m_bStreamed = true;
        info.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    }
    m_info = info;
    Open();
}

int CAudioWriter::SystemError() const
{
    const int error = errno;
    // A seek on a stream or a bad argument is libsndfile probing, not the cause.
    if (error != 0 && error != ESPIPE && error != EINVAL && error != ENOTTY)
        return error;
    // Some encoders (FLAC) lose the errno of their failed write.
    struct statvfs space {};
    if (::fstatvfs(m_output.Descriptor(), &space) == 0 && space.f_bavail == 0 && m_output.Seekable())
        return ENOSPC;
    return 0;
}

std::string CAudioWriter::WriteFailure(const char* libraryText) const
{
    const int error = SystemError();
    return error != 0 ? std::strerror(error) : libraryText;
}

sf_count_t CAudioWriter::StreamSeek(sf_count_t offset, int whence, void* self)
{
    // A stream stays where it is: only "here" can be had.
    const sf_count_t here = static_cast<CAudioWriter*>(self)->m_nStreamed;
    if ((whence == SEEK_CUR && offset == 0) || (whence == SEEK_SET && offset == here))
        return here;
    errno = ESPIPE;
    return -1;
}

sf_count_t CAudioWriter::StreamRead(void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t CAudioWriter::StreamWrite(const void* data, sf_count_t count, void* self)
{
    auto* writer = static_cast<CAudioWriter*>(self);
    bool written = false;
    if (writer->m_pendingHeader.empty()) {
        written = writer->m_output.Write(data, static_cast<std::size_t>(count));
    } else {
        std::string joined = std::move(writer->m_pendingHeader);
        writer->m_pendingHeader.clear();
        joined.append(static_cast<const char*>(data), static_cast<std::size_t>(count));
        written = writer->m_output.Write(joined.data(), joined.size());
    }
    if (!written)
        return 0;
    writer->m_nStreamed += count;
    return count;
}

sf_count_t CAudioWriter::StreamTell(void* self)
{
    return static_cast<CAudioWriter*>(self)->m_nStreamed;
}

void CAudioWriter::Open()
{
    SF_INFO info = m_info;
    m_pFile = m_bStreamed ? OpenStream(info) : OpenDescriptor(info);
    if (IsIntegerRange(info.format)) {
        sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        m_bCountClipping = true;
    }
    m_layout = PackedLayoutOf(
        info.format, sf_command(m_pFile, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE);
    if (m_layout.bytes != 0) {
        // Whole frames, in writes far larger than the effect's blocks: the
        // page cache costs less per byte for them, and so does freeing
        // their pages when the file is replaced in its turn.
        constexpr std::size_t kWriteBytes = std::size_t{1} << 18;
        const auto frameBytes = static_cast<std::size_t>(m_nChannels * m_layout.bytes);
        m_packed.resize(std::max<std::size_t>(kWriteBytes / frameBytes, 1) * frameBytes);
    }
    for (const auto& [field, text] : m_text)
        sf_set_string(m_pFile, field, text.c_str());
}

SNDFILE* CAudioWriter::OpenStream(SF_INFO& info)
{
    SF_VIRTUAL_IO io{&StreamTell, &StreamSeek, &StreamRead, &StreamWrite, &StreamTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (file == nullptr)
        throw FileError(m_output.Shown(), std::string("cannot write: ") + sf_strerror(nullptr));
    return file;
}

SNDFILE* CAudioWriter::OpenDescriptor(SF_INFO& info)
{
    COutputFile& output = m_output;
    // libsndfile gets a descriptor of its own: a failed open closes the
    // one it was given, whatever it was told, and the output's must stay
    // open (and never be closed twice, when another thread may own the
    // number by then).
    const int own = ::fcntl(output.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw FileError(output.Shown(), std::string("cannot write: ") + std::strerror(errno));
    errno = 0;
    SNDFILE* file = sf_open_fd(own, SFM_WRITE, &info, SF_TRUE);
    if (file != nullptr)
        return file;
    const int error = SystemError();
    // A header that could not be written is the disk's fault, not the format's.
    if (error != 0)
        throw FileError(output.Shown(), std::string("cannot write: ") + std::strerror(error));
    if (!output.Seekable())
        throw FileError(output.Shown(), NotStreamable(m_info.format));
    throw FileError(output.Shown(), std::string("cannot write: ") + sf_strerror(nullptr));
}

void CAudioWriter::Restart()
{
    sf_close(m_pFile);
    m_pFile = nullptr;
    if (::ftruncate(m_output.Descriptor(), 0) != 0 || ::lseek(m_output.Descriptor(), 0, SEEK_SET) != 0)
        throw FileError(m_output.Shown(), std::string("cannot write: ") + std::strerror(errno));
    m_nClipped = 0;
    m_nUnsynced = 0;
    m_nPacked = 0;
    Open();
}

CAudioWriter::~CAudioWriter()
{
    if (m_pFile != nullptr)
        sf_close(m_pFile);
}

void CAudioWriter::Write(const float* interleaved, int64_t frames)
{
    if (m_layout.bytes != 0) {
        const auto frameBytes = static_cast<std::size_t>(m_nChannels * m_layout.bytes);
        const std::size_t room = m_packed.size() / frameBytes;
        while (frames > 0) {
            if (m_nPacked + frameBytes > m_packed.size())
                FlushPacked();
            const auto take = std::min<int64_t>(frames, static_cast<int64_t>(room - m_nPacked / frameBytes));
            const auto samples = static_cast<std::size_t>(take * m_nChannels);
            m_nClipped += PackPcm(interleaved, samples, m_layout, m_packed.data() + m_nPacked);
            m_nPacked += samples * static_cast<std::size_t>(m_layout.bytes);
            interleaved += samples;
            frames -= take;
            m_nUnsynced += static_cast<int64_t>(samples);
        }
        // What goes down a pipe goes at once: a listener waits on it.
        if (m_bStreamed)
            FlushPacked();
    } else {
        if (m_bCountClipping)
            m_nClipped += CountBeyondFullScale(interleaved, frames * m_nChannels);
        errno = 0;
        if (sf_writef_float(m_pFile, interleaved, frames) != frames)
            throw FileError(m_output.Shown(), "cannot write: " + WriteFailure(sf_strerror(m_pFile)));
        m_nUnsynced += frames * m_nChannels;
    }
    // The disk writes go on while the rest is made: a few MB at a time.
    constexpr int64_t kWritebackSamples = int64_t(1) << 20;
    if (m_nUnsynced >= kWritebackSamples) {
        m_nUnsynced = 0;
        m_output.StartWriteback();
    }
}

void CAudioWriter::FlushPacked()
{
    const auto bytes = static_cast<sf_count_t>(m_nPacked);
    m_nPacked = 0;
    errno = 0;
    if (bytes > 0 && sf_write_raw(m_pFile, m_packed.data(), bytes) != bytes)
        throw FileError(m_output.Shown(), "cannot write: " + WriteFailure(sf_strerror(m_pFile)));
}

void CAudioWriter::Finish()
{
    FlushPacked();
    errno = 0;
    const int result = sf_close(m_pFile);
    m_pFile = nullptr;
    if (result != 0)
        throw FileError(m_output.Shown(), "cannot write: " + WriteFailure(sf_error_number(result)));
    // No samples at all: the header alone.
    if (!m_pendingHeader.empty() && !m_output.Write(m_pendingHeader.data(), m_pendingHeader.size()))
        throw FileError(m_output.Shown(), std::string("cannot write: ") + std::strerror(errno));
    m_pendingHeader.clear();
}

bool KeepsEveryValue(int format)
{
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

std::string DefaultOutputPath(const std::string& input, int format)
{
    const std::filesystem::path path(input);
    std::string ext = path.extension().string();
    if (ext.empty())
        ext = "." + MajorExtension(format);
    const std::filesystem::path name = path.stem().string() + ".cadenz" + ext;
    return (path.parent_path() / name).string();
}

int OutputFormatFor(const std::string& output, const std::string& type, const std::string& input,
                    const AudioFormat& inputFormat, const SampleRequest& request)
{
    const std::string named = type.empty() ? ExtensionOf(output) : Lower(type);
    const std::string ext = CanonicalExtension(named);
    if (!type.empty() && MajorFormatForExtension(ext) == 0)
        throw UsageError("-t " + type + ": not a type libsndfile writes (wav, flac, aiff, au, ogg, "
                                        "caf, w64, raw, ...)");
    const int inputMajor = inputFormat.format & SF_FORMAT_TYPEMASK;
    int major = MajorFormatForExtension(ext);
    if (ext.empty() || ext == MajorExtension(inputFormat.format) ||
        (type.empty() && ext == CanonicalExtension(ExtensionOf(input))) || major == 0)
        major = inputMajor;
    if (major == inputMajor && !request.Given())
        return inputFormat.format;
    const int inputSubtype = inputFormat.format & SF_FORMAT_SUBMASK;
    const SampleChoice choice =
        ChooseSampleType(major, inputSubtype, inputFormat.channels, inputFormat.sampleRate, request);
    if (choice.subtype == 0) {
        if (request.Given())
            throw UsageError(ShownName(output) + ": " + choice.refusal);
        throw FileError(ShownName(output), choice.refusal);
    }
    if (major == inputMajor && choice.subtype == inputSubtype)
        return inputFormat.format;
    return major | choice.subtype;
}

bool IsKnownType(const std::string& type)
{
    return MajorFormatForExtension(CanonicalExtension(Lower(type))) != 0;
}

void CAudioWriter::CopyTextFrom(const CAudioReader& reader)
{
    for (int field = SF_STR_FIRST; field <= SF_STR_LAST; ++field) {
        if (const char* text = sf_get_string(reader.Handle(), field)) {
            sf_set_string(m_pFile, field, text);
            m_text.emplace_back(field, text);
        }
    }
}
