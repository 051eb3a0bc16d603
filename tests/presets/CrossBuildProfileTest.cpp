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

// Written by the native build: the win32 calls write a file name beyond
// code page 1252 with '?' in its place.
const char kBeyondCodePage[] = "written-by-native-beyond-code-page.ini";

std::filesystem::path Fixture(const char* name)
{
    return PathOf(CADENZ_FIXTURE_DIR) / PathOf(name);
}

const std::filesystem::path OtherFixture()
{
    return Fixture(kOtherBuild);
}

void ExpectFixtureLoads(const std::filesystem::path& file, const ProfileFixture& expected)
{
    ASSERT_TRUE(std::filesystem::exists(file));
    ProfileFixture loaded;
    loaded.Clear();
    const WideString path = PathText(file);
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

std::string WrittenByThisBuild(const ScratchFolder& folder, const CadenzChar* fileName)
{
    const WideString path = folder.File("fixture.ini");
    ProfileFixture fixture(fileName);
    const auto slots = fixture.Slots();
    EXPECT_EQ(SavePresetValues(path.c_str(), ProfileFixture::kSection, nullptr, nullptr,
                               ProfileFixture::kNames, ProfileFixture::kTypes, slots),
              1);
    return ReadFileBytes(folder.Sub("fixture.ini"));
}

TEST(PresetCrossBuild, OtherBuildsProfileFileLoadsTheSamePreset)
{
    ExpectFixtureLoads(OtherFixture(), ProfileFixture());
}

// Both builds write a new file in code page 1252, which both read back.
TEST(PresetCrossBuild, ThisBuildWritesTheOtherBuildsBytes)
{
    ScratchFolder folder;
    const std::string written = WrittenByThisBuild(folder, ProfileFixture::kFileName);
    const std::string other = ReadFileBytes(OtherFixture());
    // The structure encoding and the file name first, so that a difference
    // there is named.
    for (const std::string line :
         {"DATA_LSS_Gain=DEADBEEF0139\r\n", "ClickFileName=C:\\Jos\xE9\\click.wav\r\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << written;
        EXPECT_NE(other.find(line), std::string::npos) << other;
    }
    EXPECT_EQ(written, other);
}

// Text beyond the code page goes into a new file as UTF-16LE with its
// mark, which the win32 calls read as Unicode.
TEST(PresetCrossBuild, TextBeyondTheCodePageCrossesInUtf16)
{
    ExpectFixtureLoads(Fixture(kBeyondCodePage),
                       ProfileFixture(ProfileFixture::kFileNameBeyondCodePage));
#ifndef _WIN32
    ScratchFolder folder;
    const std::string written =
        WrittenByThisBuild(folder, ProfileFixture::kFileNameBeyondCodePage);
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(written, ReadFileBytes(Fixture(kBeyondCodePage)));
#endif
}

}  // namespace
