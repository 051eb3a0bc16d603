// The built-in bank through the module's resources: every sound with its
// length, name and samples, and the cases that must leave the click alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "clicks/ClickBank.h"
#include "clicks/ClickData.h"
#include "dsp/CadenzEffect.h"
#include "dsp/CadenzEffectView.h"
#include "platform/ModuleResources.h"
#include "support/HostLibrary.h"
#include "BankSounds.h"

namespace {

using namespace cadenz::test;

class BuiltInBank : public ::testing::Test {
protected:
    // The win32 lookups find the resources through the loaded cadenz.dll.
    HostLibrary module;
};

TEST_F(BuiltInBank, EverySoundLoadsWithItsLengthAndSamples)
{
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(kBank[i].name);
        const SoundFile file(i);
        ASSERT_EQ(file.dataSize, static_cast<uint32_t>(kBank[i].samples));
        const ClickSamples click = LoadBuiltInClick(i);
        ASSERT_EQ(click.result, EClickLoad::Loaded);
        ASSERT_EQ(click.count, kBank[i].samples);
        int wrong = 0;
        for (int32_t k = 0; k < click.count; ++k)
            wrong += click.samples[k] != (file.Sample(k) - 127) / 128.0;
        EXPECT_EQ(wrong, 0);
    }
}

// Zero lies at byte 127; the table's landmarks come out exactly.
TEST_F(BuiltInBank, BytesConvertAroundZeroAt127)
{
    const std::map<uint8_t, double> landmarks = {
        {0, -0.9921875}, {127, 0.0}, {128, 0.0078125}, {255, 1.0}};
    std::set<uint8_t> seen;
    for (int i = 0; i < 50; ++i) {
        const SoundFile file(i);
        const ClickSamples click = LoadBuiltInClick(i);
        ASSERT_EQ(click.count, static_cast<int32_t>(file.dataSize));
        for (uint32_t k = 0; k < file.dataSize; ++k) {
            const auto it = landmarks.find(file.Sample(k));
            if (it == landmarks.end())
                continue;
            seen.insert(it->first);
            ASSERT_EQ(click.samples[k], it->second) << kBank[i].name << " sample " << k;
        }
    }
    EXPECT_TRUE(seen.count(127) && seen.count(255)) << "the sounds hold bytes 127 and 255";
}

// Every sound is laid out alike; thirteen carry chunks after the data, and
// those chunks never reach the click.
TEST_F(BuiltInBank, SoundsShareOneLayoutAndThirteenCarryLaterChunks)
{
    std::vector<int> withLater;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(kBank[i].name);
        const SoundFile file(i);
        ASSERT_GE(file.bytes.size(), 44u);
        EXPECT_EQ(std::memcmp(file.bytes.data(), "RIFF", 4), 0);
        EXPECT_EQ(U32(file.bytes, 4), file.bytes.size() - 8);
        EXPECT_EQ(std::memcmp(file.bytes.data() + 8, "WAVEfmt ", 8), 0);
        const uint8_t format[20] = {16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0,
                                    0x44, 0xAC, 0, 0, 1, 0, 8, 0};
        EXPECT_EQ(std::memcmp(file.bytes.data() + 16, format, 20), 0);
        EXPECT_EQ(file.dataAt, 36u);
        const std::vector<std::string> later(file.chunks.begin() + 2, file.chunks.end());
        if (!later.empty()) {
            withLater.push_back(i);
            EXPECT_EQ(later, (std::vector<std::string>{"LIST", "cue ", "smpl", "acid", "strc"}));
        }
    }
    EXPECT_EQ(withLater.size(), 13u);
    EXPECT_EQ(withLater.front(), 1);
}

// Such indices give no samples, so the stream keeps the click it has and
// tells the user nothing.
TEST_F(BuiltInBank, IndicesWithoutASoundGiveNoSamples)
{
    for (int index : {-1, 50, -31827}) {
        const ClickSamples click = LoadBuiltInClick(index);
        EXPECT_EQ(click.result, EClickLoad::NoSound) << index;
        EXPECT_EQ(click.samples, nullptr) << index;
        EXPECT_EQ(click.count, 0) << index;
    }
}

// The index plus the first sound's number is taken to 16 bits, so indexes
// far outside the bank still name a resource number; at the top of the
// range the sum passes the largest int32_t.
TEST_F(BuiltInBank, IndexesWrapToSixteenBitNumbers)
{
    struct Case {
        int32_t index;
        int sound;  // -1: the click stays
    };
    const Case cases[] = {
        {INT32_MAX, -1},       // number 31826
        {2147451821, -1},      // the first sum past INT32_MAX: number 0
        {INT32_MAX - 31827, -1},  // the last sum that fits: number 65535
        {INT32_MIN, 0},        // number 31827
        {-65536, 0},
        {65536, 0},
        {65536 + 49, 49},
        {65536 + 50, -1},
    };
    for (const Case& c : cases) {
        const ClickSamples click = LoadBuiltInClick(c.index);
        if (c.sound < 0) {
            EXPECT_EQ(click.result, EClickLoad::NoSound) << c.index;
        } else {
            EXPECT_EQ(click.result, EClickLoad::Loaded) << c.index;
            EXPECT_EQ(click.count, kBank[c.sound].samples) << c.index;
        }
    }
}

// The second sound replaces the first array in the effect (the sanitizer
// build reports a leaked first array) and the length follows the newest.
TEST_F(BuiltInBank, LoadingAgainReplacesTheClick)
{
    CCadenzEffect effect;
    const CadenzStreamInfo info{1, 2, 44100};
    effect.Init(info);
    const auto install = [&effect](int index) {
        ClickSamples click = LoadBuiltInClick(index);
        effect.SetClick(std::move(click.samples), click.count);
    };
    install(0);
    ASSERT_EQ(CCadenzEffectView(effect).ClickLength(), 2508);
    install(49);
    ASSERT_EQ(CCadenzEffectView(effect).ClickLength(), 24559);
    const SoundFile file(49);
    EXPECT_EQ(CCadenzEffectView(effect).Click()[24558], (file.Sample(24558) - 127) / 128.0);
    install(10);
    EXPECT_EQ(CCadenzEffectView(effect).ClickLength(), 337);
}

TEST(ModuleStrings, NamesAndMessagesSitAtTheirNumbers)
{
    HostLibrary module;
    for (int i = 0; i < 50; ++i) {
        const auto text = LoadModuleString(31827 + i);
        EXPECT_EQ(std::string(text.begin(), text.end()), kBank[i].name) << 31827 + i;
    }
    const std::map<uint32_t, std::string> messages = {
        {31877, "File must not be longer than 5 sec!"},
        {31878, "The file must be mono or stereo!"},
        {31879, "Could not open specified waveform file!"},
        {31880, "File is empty!"},
        {31881, "Could not open specified waveform file!"},
        {31882, "The file path is too long!"},
        {31826, ""},
        {31883, ""},
    };
    for (const auto& [id, expected] : messages) {
        const auto text = LoadModuleString(id);
        EXPECT_EQ(std::string(text.begin(), text.end()), expected) << id;
    }
}

TEST(ModuleResources, SoundsAreFoundByNumberAndType)
{
    HostLibrary module;
    ModuleResourceBytes bytes;
    ASSERT_TRUE(FindModuleResource(31827, "VOICE", bytes));
    EXPECT_GE(bytes.size, 44u + 2508u);
    EXPECT_EQ(std::memcmp(bytes.data, "RIFF", 4), 0);
    EXPECT_TRUE(FindModuleResource(31876, "voice", bytes));
    EXPECT_FALSE(FindModuleResource(31826, "VOICE", bytes));
    EXPECT_FALSE(FindModuleResource(31877, "VOICE", bytes));
    EXPECT_FALSE(FindModuleResource(31827, "WAVE", bytes));
}

// Where "data" may lie and what counts as samples.
struct Placement {
    const char* what;
    std::size_t tagAt;      // where "data" is written, or SIZE_MAX for nowhere
    uint32_t count;         // the count written after it
    std::size_t size;       // bytes in all
    bool found;
};

std::ostream& operator<<(std::ostream& os, const Placement& p)
{
    return os << p.what;
}

class DataSearch : public ::testing::TestWithParam<Placement> {};

TEST_P(DataSearch, FindsTheTagInTheFirst300Offsets)
{
    const Placement p = GetParam();
    std::vector<uint8_t> bytes(p.size, 'x');
    if (p.tagAt != SIZE_MAX) {
        std::memcpy(bytes.data() + p.tagAt, "data", 4);
        for (std::size_t k = 0; k < 4 && p.tagAt + 4 + k < p.size; ++k)
            bytes[p.tagAt + 4 + k] = static_cast<uint8_t>(p.count >> (8 * k));
    }
    ClickData data;
    ASSERT_EQ(LocateClickData(bytes.data(), bytes.size(), data), p.found);
    if (p.found) {
        EXPECT_EQ(data.samples, bytes.data() + p.tagAt + 8);
        EXPECT_EQ(data.count, p.count);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, DataSearch, ::testing::Values(
    Placement{"at the start", 0, 4, 12, true},
    Placement{"at the last searched offset", 299, 10, 317, true},
    Placement{"one past the searched offsets", 300, 10, 318, false},
    Placement{"nowhere", SIZE_MAX, 0, 400, false},
    Placement{"samples filling the rest exactly", 36, 100, 144, true},
    Placement{"samples running past the end", 36, 101, 144, false},
    Placement{"count cut off by the end", 36, 0, 42, false},
    Placement{"no samples", 36, 0, 44, true}));

TEST(DataSearch, FirstMatchWins)
{
    std::vector<uint8_t> bytes(200, 0);
    std::memcpy(bytes.data() + 20, "data\x05\0\0\0", 8);
    std::memcpy(bytes.data() + 60, "data\x07\0\0\0", 8);
    ClickData data;
    ASSERT_TRUE(LocateClickData(bytes.data(), bytes.size(), data));
    EXPECT_EQ(data.count, 5u);
    EXPECT_EQ(data.samples, bytes.data() + 28);
}

}  // namespace
