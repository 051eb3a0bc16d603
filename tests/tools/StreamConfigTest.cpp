// The tool's settings record as a stream's processor configuration: the
// record's values as stream opening takes them, the click loaded, and a
// click file that cannot be used a file error, never a message.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "clicks/ClickBank.h"
#include "core/SettingsSchema.h"
#include "core/Utf16Text.h"
#include "plugin/SettingsRecord.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

struct RecordDeleter {
    void operator()(CadenzSettings* record) const { FreeSettingsRecord(record); }
};
using Record = std::unique_ptr<CadenzSettings, RecordDeleter>;

Record SoundRecord(double quality, double volume, int32_t sound, int32_t modulation)
{
    Record record(AllocateSettings());
    record->Quality = quality;
    record->ClickVolume = volume;
    record->Mode = 0;
    record->PresetUse = sound;
    record->FreqModulation = modulation;
    return record;
}

TEST(StreamConfig, TakesTheRecordsValuesAndItsSound)
{
    const struct {
        double quality, wantQuality;
        int32_t sound;
    } cases[] = {{1.5, 1.5, 10}, {7.0, 2.0, 0}, {std::nan(""), 1.0, 49}, {0.2, 1.0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound);
        const Record record = SoundRecord(c.quality, 0.25, c.sound, 1);
        const CProcessorConfig config = StreamConfigOf(*record, 48000, 1);
        EXPECT_EQ(config.quality, c.wantQuality);
        EXPECT_EQ(config.volume, 0.25);
        EXPECT_EQ(config.freqModulation, 1);
        const ClickSamples bank = LoadBuiltInClick(c.sound);
        ASSERT_EQ(bank.result, EClickLoad::Loaded);
        ASSERT_EQ(config.click.length, bank.count);
        ASSERT_NE(config.click.owned, nullptr);
        EXPECT_EQ(0, std::memcmp(config.click.owned.get(), bank.samples.get(),
                                 sizeof(double) * static_cast<std::size_t>(bank.count)));
    }
}

// An index without a sound plays the silent click, as a stream's does.
TEST(StreamConfig, AnIndexWithoutASoundGivesTheSilentClick)
{
    const Record record = SoundRecord(2.0, 0.5, 77, 0);
    const CProcessorConfig config = StreamConfigOf(*record, 44100, 2);
    EXPECT_EQ(config.click.owned, nullptr);
    EXPECT_EQ(config.click.lent, nullptr);
    EXPECT_EQ(config.click.length, 0);
}

// The run checks the click file first; one that goes missing after that
// stops the file's run with its name, and nothing is shown.
TEST(StreamConfig, AClickFileThatCannotBeUsedIsAFileError)
{
    const std::string missing =
        ::testing::TempDir() + "/cadenz-no-click-" + std::to_string(::getpid()) + ".wav";
    Record record = SoundRecord(2.0, 0.5, 10, 0);
    record->Mode = 1;
    SetClickFileName(*record, Utf8ToUtf16(missing));
    ::testing::internal::CaptureStderr();
    try {
        StreamConfigOf(*record, 44100, 2);
        ADD_FAILURE() << "no error for a missing click file";
    } catch (const CToolError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
