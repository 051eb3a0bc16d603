// External click files: arbitrary bytes as a file, read through the data
// provider, through CFileReader at any rate and channel count, and as the
// click of a stream opened through the exports of the sanitized cadenz.so.
//
// Input: the file's bytes; the last few bytes choose the file's extension,
// the reader's rate and channels and the reads.
//
// Properties: no crash, leak or escaping exception; a reader that opened
// lasts less than ten seconds and delivers samples from -1 up to 1.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>
#include <vector>

#include "clicks/DataProvider.h"
#include "clicks/FileReader.h"
#include "fuzz/support/Check.h"
#include "fuzz/support/PlugIn.h"
#include "fuzz/support/ScratchDir.h"

namespace {

std::u16string Utf16Path(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

void CheckSamples(const std::vector<double>& samples)
{
    for (double x : samples)
        FUZZ_CHECK(x >= -1.0 && x < 1.0);
}

// The reader as the click loaders use it, at any rate and channel count.
// True when the file opened.
bool ReadThroughReader(FuzzedDataProvider& in, const std::u16string& name)
{
    static constexpr uint32_t kRates[] = {0, 1, 8000, 22050, 44100, 48000, 96000, 192000};
    const uint32_t rate = in.ConsumeBool() ? in.PickValueInArray(kRates)
                                           : in.ConsumeIntegralInRange<uint32_t>(1, 400000);
    const int32_t channels = in.ConsumeIntegralInRange(-1, 9);
    CFileReader reader;
    if (reader.Open(name.c_str(), rate, channels) != 1)
        return false;
    FUZZ_CHECK(rate > 0 && channels > 0);
    FUZZ_CHECK(reader.GetLength() / rate < 10);
    // Past the end once, so that the read goes round to the start.
    const auto count = static_cast<int32_t>(std::min<uint64_t>(reader.GetLength() + 7, 200000));
    std::vector<double> left(static_cast<size_t>(count), 2.0);
    std::vector<double> right(static_cast<size_t>(count), 2.0);
    reader.Read(count, left.data(), in.ConsumeBool() ? right.data() : nullptr);
    CheckSamples(left);
    if (right[0] != 2.0)
        CheckSamples(right);
    FUZZ_CHECK(reader.Close() == 1);
    return true;
}

// The provider's functions directly, with reads of any span into buffers
// of any size.
void ReadThroughProvider(FuzzedDataProvider& in, const std::u16string& name)
{
    QvFileInfo info{};
    info.cbSize = sizeof info;
    QvGetStreamInfo(name.c_str(), &info, 0);

    QvWaveFormat format{};
    format.nChannels = in.ConsumeIntegralInRange<uint16_t>(1, 8);
    format.nSamplesPerSec = in.ConsumeIntegralInRange<uint32_t>(1, 200000);
    format.wBitsPerSample = 16;
    uint32_t length = 0;
    QvHandle file = QvOpenFile(name.c_str(), &format, &length, 0);
    if (file == nullptr)
        return;
    // Decoding is done on the first read: keep it to what a click may be.
    if (length / format.nSamplesPerSec < 10) {
        for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i) {
            const uint32_t first = in.ConsumeIntegralInRange<uint32_t>(0, length + 10);
            const uint32_t frames = in.ConsumeIntegralInRange<uint32_t>(0, 5000);
            const uint32_t bytes = in.ConsumeIntegralInRange<uint32_t>(0, 5000 * 16);
            // Exactly the given size, so that the sanitizer sees a write past it.
            std::unique_ptr<int16_t[]> buffer(new int16_t[bytes / 2 + 1]);
            QvGetFileData(file, first, frames, buffer.get(), bytes);
        }
    }
    FUZZ_CHECK(QvCloseFile(file) == 1);
}

int32_t Silence(uintptr_t, CadenzBufferDescriptor* buffer)
{
    const auto channels = static_cast<size_t>(buffer->m_Channels.last - buffer->m_Channels.first);
    for (size_t c = 0; c < channels; ++c)
        std::fill_n(buffer->m_Channels.first[c], buffer->m_nFrames, 0.0f);
    return buffer->m_nFrames;
}

// The file as a stream's click, through the exports.
void PlayThroughExports(FuzzedDataProvider& in, const std::u16string& name)
{
    const CPlugIn& plugIn = CPlugIn::Get();
    CadenzSettings* settings = nullptr;
    FUZZ_CHECK(plugIn.Initialize(nullptr, nullptr, nullptr, &settings) == 1);
    settings->Mode = 1;
    std::copy_n(name.c_str(), std::min<size_t>(name.size() + 1, 256), settings->ClickFileName);
    FUZZ_CHECK(plugIn.SetStreamCallBack(Silence, 0, settings) == 1);
    // Low rates mostly: the effect's set-up is not what this target is for.
    static constexpr uint32_t kRates[] = {8000, 8000, 11025, 22050, 48000};
    CadenzStreamInfo format{};
    format.nChannels = in.ConsumeBool() ? 2 : 1;
    format.nSamplesPerSec = in.PickValueInArray(kRates);
    const int32_t opened = plugIn.OpenStream(settings, &format);
    FUZZ_CHECK(opened == 0 || opened == 1);
    std::vector<std::vector<float>> channels(format.nChannels, std::vector<float>(64));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    CadenzBufferDescriptor buffer{};
    buffer.m_Channels = {pointers.data(), pointers.data() + pointers.size(),
                         pointers.data() + pointers.size()};
    buffer.m_nFrames = 64;
    plugIn.ProcessStream(&buffer, settings);
    FUZZ_CHECK(plugIn.CloseStream(settings) == 1);
    plugIn.Free(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The choices come from the end of the input, the file from its start.
    const size_t tail = std::min<size_t>(size, 24);
    FuzzedDataProvider choose(data + size - tail, tail);
    const std::vector<uint8_t> bytes(data, data + size - tail);
    static constexpr const char* kExtensions[] = {"wav", "aiff", "au", "flac", "ogg",
                                                  "caf", "w64", "raw", "voc", "txt"};
    const std::string extension = choose.PickValueInArray(kExtensions);

    const CScratchDir& scratch = CScratchDir::Get();
    const std::string path = scratch.Write("click." + extension, bytes.data(), bytes.size());
    FUZZ_CHECK(!path.empty());
    const std::u16string name = Utf16Path(path);

    const bool readable = ReadThroughReader(choose, name);
    ReadThroughProvider(choose, name);
    if (readable || choose.ConsumeIntegralInRange(0, 15) == 0)
        PlayThroughExports(choose, name);
    scratch.Clear();
    return 0;
}
