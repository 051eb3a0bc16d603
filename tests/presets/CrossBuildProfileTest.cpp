// A profile file written by the other build's profile calls reads back the
// same preset here, and this build writes the same bytes.
#include <gtest/gtest.h>


#include "presets/PresetStore.h"
#include "tests/presets/ProfileFixture.h"
#include "tests/presets/Scratch.h"

namespace {

#ifdef _WIN32
const char kOtherBuild[] = "written-by-native.ini";
#else
const char kOtherBuild[] = "written-by-win32.ini";
#endif

const std::filesystem::path OtherFixture()
{
    return PathOf(CADENZ_FIXTURE_DIR) / PathOf(kOtherBuild);
}

TEST(PresetCrossBuild, OtherBuildsProfileFileLoadsTheSamePreset)
{
    ASSERT_TRUE(std::filesystem::exists(OtherFixture())) << kOtherBuild;
    const ProfileFixture expected;
    ProfileFixture loaded;
    loaded.Clear();
    const WideString path = PathText(OtherFixture());
    const auto slots = loaded.Slots();
    LoadPresetValues(path.c_str(), ProfileFixture::kSection, nullptr, nullptr,
                     ProfileFixture::kNames, ProfileFixture::kTypes, slots);
    EXPECT_EQ(loaded.fileName, expected.fileName);
    EXPECT_EQ(loaded.volume, expected.volume);
    EXPECT_EQ(loaded.mode, expected.mode);
    EXPECT_EQ(loaded.preset, expected.preset);
    EXPECT_EQ(loaded.presetUse, expected.presetUse);
    EXPECT_EQ(loaded.quality, expected.quality);
    EXPECT_EQ(loaded.freqModulation, expected.freqModulation);
    EXPECT_EQ(loaded.pan, expected.pan);
    EXPECT_EQ(loaded.tempo, expected.tempo);
    ASSERT_EQ(loaded.gain.m_nSize, expected.gain.m_nSize);
    EXPECT_TRUE(std::equal(loaded.gain.m_pData, loaded.gain.m_pData + loaded.gain.m_nSize,
                           expected.gain.m_pData));
}

TEST(PresetCrossBuild, ThisBuildWritesTheOtherBuildsBytes)
{
    ScratchFolder folder;
    const WideString path = folder.File("fixture.ini");
    ProfileFixture fixture;
    const auto slots = fixture.Slots();
    SavePresetValues(path.c_str(), ProfileFixture::kSection, nullptr, nullptr,
                     ProfileFixture::kNames, ProfileFixture::kTypes, slots);
    const std::string written = ReadFileBytes(folder.Sub("fixture.ini"));
    const std::string other = ReadFileBytes(OtherFixture());
    // The structure encoding first, so that a difference there is named.
    const std::string line = "DATA_LSS_Gain=DEADBEEF0139\r\n";
    EXPECT_NE(written.find(line), std::string::npos) << written;
    EXPECT_NE(other.find(line), std::string::npos) << other;
    EXPECT_EQ(written, other);
}

}  // namespace
