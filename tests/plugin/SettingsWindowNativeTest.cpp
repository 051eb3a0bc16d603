// Builds without windows have no settings page: the export exists and
// answers null, so a host can tell there is nothing to show.
#include <gtest/gtest.h>

#include "support/HostLibrary.h"

namespace {

TEST(CreateSettingsWindowWithoutWindows, GivesNullAndLeavesTheRecordAlone)
{
    HostLibrary library;
    auto copy = library.Get<CopySettingsFn>("CopySettings");
    CadenzSettings initial{};
    initial.ClickVolume = 0.5;
    initial.Preset = initial.PresetUse = 10;
    initial.Quality = 1.5;
    CadenzSettings* record = nullptr;
    ASSERT_TRUE(copy(&record, &initial));

    auto create = library.Get<CreateSettingsWindowFn>("CreateSettingsWindow");
    int parent = 0;
    EXPECT_EQ(create(reinterpret_cast<CadenzWindow>(&parent), record), nullptr);
    EXPECT_EQ(record->ClickVolume, 0.5);
    EXPECT_EQ(record->Preset, 10);
    EXPECT_EQ(record->Quality, 1.5);
    library.Get<FreeFn>("Free")(record);
}

}  // namespace
