// Reads the boundary records byte by byte at the offsets a host relies on.
#include <gtest/gtest.h>

#include <cstring>

#include "cadenz/cadenz.h"

namespace {

// Fills each boundary record through its named fields and reads the raw bytes back with ReadAt, so
// a field that moves or changes size fails even though the code still compiles. Records are zeroed
// before they are filled, and the sizes are checked along with the offsets. Fields that follow a
// pointer stand elsewhere in 32-bit and 64-bit builds; kIs32Bit picks the expected numbers.
constexpr bool kIs32Bit = sizeof(void*) == 4;

template <typename T, typename Record>
T ReadAt(const Record& record, std::size_t offset)
{
    T value;
    // Copying bytes avoids a cast to T*, which would break the aliasing rules. T must be trivially
    // copyable.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof(T));
    return value;
}

TEST(Layout, SettingsRecordFieldsStandAtTheirOffsets)
{
    CadenzSettings s;
    std::memset(&s, 0, sizeof(s));
    s.ClickFileName[0] = 'A';
    // The last of 256 two-byte units, at 255 * 2 = 510; ClickVolume follows directly at 512.
    s.ClickFileName[255] = 0x1234;
    s.ClickVolume = 0.75;
    s.Mode = 3;
    s.Preset = -7;
    s.PresetUse = 49;
    s.Quality = 1.5;
    s.FreqModulation = 1;
    s.Effect = reinterpret_cast<void*>(uintptr_t{0x1000});
    s.NotStereo = 1;
    s.StreamCallBackData = 0xCAFE;

    // FreqModulation ends at 548. A 4-byte pointer can follow at once, but an 8-byte one needs a
    // multiple of 8, hence 552.
    const std::size_t effect = kIs32Bit ? 548 : 552;
    const std::size_t notStereo = kIs32Bit ? 552 : 560;
    const std::size_t callBackData = kIs32Bit ? 560 : 576;
    EXPECT_EQ(sizeof(CadenzSettings), kIs32Bit ? 568u : 584u);
    EXPECT_EQ(ReadAt<uint16_t>(s, 0), 'A');
    EXPECT_EQ(ReadAt<uint16_t>(s, 510), 0x1234);
    EXPECT_EQ(ReadAt<double>(s, 512), 0.75);
    EXPECT_EQ(ReadAt<int32_t>(s, 520), 3);
    EXPECT_EQ(ReadAt<int32_t>(s, 524), -7);
    EXPECT_EQ(ReadAt<int32_t>(s, 528), 49);
    // PresetUse ends at 532; four bytes of padding bring this double to a multiple of 8.
    EXPECT_EQ(ReadAt<double>(s, 536), 1.5);
    EXPECT_EQ(ReadAt<int32_t>(s, 544), 1);
    EXPECT_EQ(ReadAt<uintptr_t>(s, effect), 0x1000u);
    EXPECT_EQ(ReadAt<int32_t>(s, notStereo), 1);
    EXPECT_EQ(ReadAt<uintptr_t>(s, callBackData), 0xCAFEu);
}

TEST(Layout, BufferDescriptorFieldsStandAtTheirOffsets)
{
    // Only addresses are compared, and the three differ, so swapped pointers would show.
    float* channels[3] = {};
    CadenzBufferDescriptor b;
    std::memset(&b, 0, sizeof(b));
    b.m_bReserved = 0xAB;
    b.m_Channels.first = channels;
    b.m_Channels.last = channels + 2;
    b.m_Channels.end = channels + 3;
    b.m_nFrames = 16385;
    b.m_nFramesDone = -1;
    b.m_nReserved = 0xDEADBEEF;

    // With 8-byte pointers the last field ends at 44 and the record is padded to 48; with 4-byte
    // ones it ends at 28 exactly.
    const std::size_t p = sizeof(void*);
    EXPECT_EQ(sizeof(CadenzBufferDescriptor), kIs32Bit ? 28u : 48u);
    EXPECT_EQ(ReadAt<uint8_t>(b, 0), 0xAB);
    EXPECT_EQ(ReadAt<float**>(b, p), channels);
    EXPECT_EQ(ReadAt<float**>(b, 2 * p), channels + 2);
    EXPECT_EQ(ReadAt<float**>(b, 3 * p), channels + 3);
    EXPECT_EQ(ReadAt<int32_t>(b, 4 * p), 16385);
    EXPECT_EQ(ReadAt<int32_t>(b, 4 * p + 4), -1);
    EXPECT_EQ(ReadAt<uint32_t>(b, 4 * p + 8), 0xDEADBEEFu);
}

TEST(Layout, PlugInInfoAndStreamInfoFieldsStandAtTheirOffsets)
{
    CadenzPlugInInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = 24;
    info.dwVersion = 0x50000;
    info.dwKind = 2;
    EXPECT_EQ(sizeof(CadenzPlugInInfo), kIs32Bit ? 24u : 32u);
    EXPECT_EQ(ReadAt<uint32_t>(info, 0), 24u);
    EXPECT_EQ(ReadAt<uint32_t>(info, kIs32Bit ? 16 : 24), 0x50000u);
    EXPECT_EQ(ReadAt<uint32_t>(info, kIs32Bit ? 20 : 28), 2u);

    // A WAVEFORMATEX prefix: tag, channels, rate.
    const unsigned char wave[8] = {1, 0, 6, 0, 0x44, 0xAC, 0, 0};
    CadenzStreamInfo format;
    // The copy takes sizeof(format) bytes, so the record may not outgrow the 8-byte array. Bytes
    // 44 AC 00 00 are 0xAC44 in little-endian order, 44100.
    std::memcpy(&format, wave, sizeof(format));
    EXPECT_EQ(format.nChannels, 6);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
}

}  // namespace
