// The data-provider functions on libsndfile (decoding) and libsamplerate
// (rate conversion). A file is decoded and converted on the first request
// for its data, so opening only reads the header.
#include "clicks/DataProvider.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Utf16Text.h"

namespace {

// Output frames for `frames` input frames, rounded to nearest.
uint32_t ConvertedLength(sf_count_t frames, uint32_t inRate, uint32_t outRate)
{
    if (frames <= 0 || inRate == 0)
        return 0;
    // Adding half of inRate rounds the division to nearest: 5 frames from 48000 to 44100 give
    // (220500 + 24000) / 48000 = 5, where the exact 4.59 would be cut to 4. The 128-bit type holds
    // the product of a 64-bit count and a 32-bit rate.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(frames) * outRate + inRate / 2;
    const unsigned __int128 length = scaled / inRate;
    return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

class CSoundFile {
public:
    explicit CSoundFile(const CadenzChar* fileName)
    {
        // sf_open returns null on failure, so IsOpen must be checked before ReadAll. libsndfile
        // wants the info zeroed before a file is opened for reading, which the member's
        // initializer does.
        m_file = sf_open(Utf16ToUtf8(fileName).c_str(), SFM_READ, &m_info);
    }
    ~CSoundFile()
    {
        if (m_file != nullptr)
            sf_close(m_file);
    }
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    bool IsOpen() const { return m_file != nullptr && m_info.channels > 0 && m_info.samplerate > 0; }
    const SF_INFO& Info() const { return m_info; }

    // Every frame, interleaved, nominally within -1 to 1.
    bool ReadAll(std::vector<float>& samples)
    {
        samples.assign(static_cast<std::size_t>(m_info.frames) * m_info.channels, 0.0f);
        const sf_count_t got = sf_readf_float(m_file, samples.data(), m_info.frames);
        if (got < 0)
            return false;
        // The header's frame count sized the buffer, but decoding may yield fewer frames; the
        // unused end is cut so that it is not mixed or resampled as sound.
        samples.resize(static_cast<std::size_t>(got) * m_info.channels);
        return true;
    }

private:
    SF_INFO m_info{};
    SNDFILE* m_file = nullptr;
};

// Mixes interleaved frames of `from` channels to `to` channels: down, each
// output channel is the mean of the inputs that fold onto it (input c goes
// to output c mod `to`); up, output c repeats input c mod `from`.
std::vector<float> MixChannels(const std::vector<float>& in, int from, int to)
{
    if (from == to)
        return in;
    const std::size_t frames = in.size() / from;
    std::vector<float> out(frames * to, 0.0f);
    if (to < from) {
        // folded[c] counts the inputs that land on output c, the divisor of its mean. From 3
        // channels to 2 it is {2, 1}: output 0 is the mean of inputs 0 and 2, output 1 is input 1
        // alone.
        std::vector<int> folded(to, 0);
        for (int c = 0; c < from; ++c)
            ++folded[c % to];
        for (std::size_t f = 0; f < frames; ++f) {
            for (int c = 0; c < to; ++c) {
                double sum = 0.0;
                for (int k = c; k < from; k += to)
                    sum += in[f * from + k];
                out[f * to + c] = static_cast<float>(sum / folded[c]);
            }
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f)
            for (int c = 0; c < to; ++c)
                out[f * to + c] = in[f * from + c % from];
    }
    return out;
}

int16_t ToPcm16(float x)
{
    // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 would be 32768, one more than 16 bits
    // hold, so the clamp has to come before the cast.
    const long v = std::lrint(static_cast<double>(x) * 32768.0);
    return static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
}

// One open file: its header now, its converted samples once asked for.
class CProviderFile {
public:
    // The length is read through m_file because the parameter has been moved from by then. Members
    // are initialized in the order of their declaration, so m_file must stay declared before
    // m_length.
    CProviderFile(std::unique_ptr<CSoundFile> file, uint32_t outRate, int outChannels)
        : m_file(std::move(file)), m_outRate(outRate), m_outChannels(outChannels),
          m_length(ConvertedLength(m_file->Info().frames,
                                   static_cast<uint32_t>(m_file->Info().samplerate), outRate))
    {
    }

    uint32_t Length() const { return m_length; }

    bool Get(uint32_t first, uint32_t frames, int16_t* buffer, uint32_t bytes)
    {
        // Counts whole frames of 16-bit samples: 4096 bytes hold 1024 stereo frames. The part of
        // the buffer to be filled is zeroed before decoding, so it holds silence after a failure
        // and past the end of the file.
        const uint64_t capacity = bytes / (2u * static_cast<uint32_t>(m_outChannels));
        const uint64_t count = std::min<uint64_t>(frames, capacity);
        std::memset(buffer, 0, count * 2 * m_outChannels);
        if (!Decode())
            return false;
        const uint64_t available = first < m_length ? m_length - first : 0;
        const uint64_t copied = std::min(count, available);
        if (copied > 0)
            std::copy_n(m_pcm.begin() + static_cast<std::ptrdiff_t>(first) * m_outChannels,
                        copied * m_outChannels, buffer);
        // True only when every requested frame was copied. With 1000 frames in all, a request for
        // 200 from frame 900 copies 100, leaves 100 silent and returns false; a buffer too small
        // for the request returns false as well.
        return copied == frames;
    }

private:
    bool Decode()
    {
        if (m_decoded)
            return !m_pcm.empty() || m_length == 0;
        // Set before the work starts, so a failed decode is not tried again; m_pcm then stays
        // empty, which later calls report as failure when the length is not 0.
        m_decoded = true;
        std::vector<float> raw;
        if (!m_file->ReadAll(raw))
            return false;
        std::vector<float> mixed = MixChannels(raw, m_file->Info().channels, m_outChannels);
        // Releases the decoded input before the conversion allocates its own buffers, as a long
        // recording would otherwise be held once more.
        raw.clear();
        raw.shrink_to_fit();

        const auto inRate = static_cast<uint32_t>(m_file->Info().samplerate);
        std::vector<float> converted;
        if (inRate == m_outRate) {
            converted = std::move(mixed);
        } else {
            const long inFrames = static_cast<long>(mixed.size() / m_outChannels);
            // One frame of room beyond the expected length, in case the converter yields a frame
            // more than the rounded figure; the resize after the conversion drops it.
            converted.assign((static_cast<std::size_t>(m_length) + 1) * m_outChannels, 0.0f);
            SRC_DATA job{};
            job.data_in = mixed.data();
            job.data_out = converted.data();
            job.input_frames = inFrames;
            job.output_frames = static_cast<long>(m_length) + 1;
            // Output rate over input rate, the way libsamplerate defines it: 44100 to 48000 is
            // about 1.088.
            job.src_ratio = static_cast<double>(m_outRate) / inRate;
            job.end_of_input = 1;
            if (src_simple(&job, SRC_SINC_BEST_QUALITY, m_outChannels) != 0)
                return false;
            converted.resize(static_cast<std::size_t>(job.output_frames_gen) * m_outChannels);
        }
        // Exactly the length reported at opening; a short conversion ends in silence.
        converted.resize(static_cast<std::size_t>(m_length) * m_outChannels, 0.0f);
        m_pcm.resize(converted.size());
        std::transform(converted.begin(), converted.end(), m_pcm.begin(), ToPcm16);
        // The file is closed once its samples are in memory. Later calls return at the m_decoded
        // check, so m_file is not used again.
        m_file.reset();
        return true;
    }

    std::unique_ptr<CSoundFile> m_file;
    uint32_t m_outRate;
    int m_outChannels;
    uint32_t m_length;
    bool m_decoded = false;
    std::vector<int16_t> m_pcm;
};

// "Description|*.a;*.b|" pairs for every major format libsndfile reports,
// after one pair for all of them, the whole ended by a further "|".
std::u16string FilterText()
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::u16string all;
    std::u16string pairs;
    std::set<std::string> seen;
    auto widen = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The format field carries the index in; on success libsndfile overwrites the structure
        // with that format's name and extension.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0)
            continue;
        const std::string pattern = std::string("*.") + info.extension;
        pairs += widen(std::string(info.name) + " (" + pattern + ")|" + pattern + "|");
        // Formats may share an extension. Each keeps its own pair, but the combined pattern names
        // the extension once.
        if (seen.insert(info.extension).second)
            all += (all.empty() ? u"" : u";") + widen(pattern);
    }
    return u"All supported files|" + all + u"|" + pairs + u"|";
}

}  // namespace

QV_API int32_t QV_CALL QvGetSupportedFileExtensions(CadenzChar* buffer, int32_t capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    const std::u16string text = FilterText();
    if (text.size() < static_cast<std::size_t>(capacity)) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        return 1;
    }
    // Too long: keep the leading pairs that fit, still ended by "|".
    std::size_t cut = 0;
    std::size_t bars = 0;
    // Each second bar ends a pair, and i + 2 < capacity leaves room for the closing bar and the
    // terminator. With "A|*.a|B|*.b||" and a capacity of 8, cut becomes 6 and the buffer holds
    // "A|*.a||". When not even the first pair fits, it gets an empty string.
    for (std::size_t i = 0; i < text.size() && i + 2 < static_cast<std::size_t>(capacity); ++i)
        if (text[i] == u'|' && ++bars % 2 == 0)
            cut = i + 1;
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut), buffer);
    buffer[cut] = 0;
    if (cut > 0) {
        buffer[cut] = u'|';
        buffer[cut + 1] = 0;
    }
    return 0;
}

QV_API int32_t QV_CALL QvGetStreamInfo(const CadenzChar* fileName, QvFileInfo* info,
                                       int32_t /*reserved*/)
{
    if (fileName == nullptr || info == nullptr || info->cbSize < 12)
        return 0;
    CSoundFile file(fileName);
    if (!file.IsOpen())
        return 0;
    const SF_INFO& header = file.Info();
    // Taken from the header without decoding and rounded down; the product is formed in 64 bits,
    // and longer times are capped at the 32-bit maximum.
    const uint64_t ms = static_cast<uint64_t>(header.frames) * 1000 / header.samplerate;
    info->nDurationMs = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    info->nChannels = static_cast<uint32_t>(header.channels);
    return 1;
}

QV_API QvHandle QV_CALL QvOpenFile(const CadenzChar* fileName, const QvWaveFormat* format,
                                   uint32_t* length, int32_t /*reserved*/)
{
    if (fileName == nullptr || format == nullptr || length == nullptr)
        return nullptr;
    if (format->nChannels == 0 || format->nSamplesPerSec == 0 || format->wBitsPerSample != 16)
        return nullptr;
    auto file = std::make_unique<CSoundFile>(fileName);
    if (!file->IsOpen())
        return nullptr;
    // The caller owns the handle and gives it up through QvCloseFile. The length counts frames at
    // the requested rate, not at the file's own.
    auto* opened = new CProviderFile(std::move(file), format->nSamplesPerSec, format->nChannels);
    *length = opened->Length();
    return opened;
}

QV_API int32_t QV_CALL QvGetFileData(QvHandle file, uint32_t firstFrame, uint32_t frames,
                                     int16_t* buffer, uint32_t bufferBytes)
{
    if (file == nullptr || buffer == nullptr)
        return 0;
    return static_cast<CProviderFile*>(file)->Get(firstFrame, frames, buffer, bufferBytes) ? 1 : 0;
}

QV_API int32_t QV_CALL QvCloseFile(QvHandle file)
{
    if (file == nullptr)
        return 0;
    // Frees the samples, and closes the sound file if no data was ever asked for; the handle must
    // not be used afterwards.
    delete static_cast<CProviderFile*>(file);
    return 1;
}
