// A writer killed part-way through its saves never leaves a damaged
// profile file: a load finds the old preset or the new one, whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "presets/PresetStore.h"
#include "tests/presets/Scratch.h"

namespace {

const CadenzChar* const kNames[] = {CADENZ_TEXT("Name"), CADENZ_TEXT("Mode"),
                                    CADENZ_TEXT("Blob"), CADENZ_TEXT("Check")};
const CadenzChar kTypes[] = CADENZ_TEXT("STRING INT LSS INT");

// Preset 1 or 2; large enough that a save takes a while to write.
struct Preset {
    explicit Preset(int which)
        : name(300, static_cast<CadenzChar>('a' + which)),
          mode(which),
          bytes(256 * 1024, static_cast<uint8_t>(0x10 * which)),
          block{static_cast<int32_t>(bytes.size()), bytes.data()},
          check(1000 + which)
    {
    }
    WideString name;
    int32_t mode;
    std::vector<uint8_t> bytes;
    CByteBlock block;
    int32_t check;
};

void SavePreset(const WideString& path, Preset& preset)
{
    const CPresetSlot slots[] = {preset.name, preset.mode, preset.block, preset.check};
    SavePresetValues(path.c_str(), CADENZ_TEXT("Preset"), nullptr, nullptr, kNames, kTypes,
                     slots);
}

// Which whole preset the file holds, or 0 when it holds a mixture.
int LoadedPreset(const WideString& path)
{
    WideString name;
    int32_t mode = 0;
    CByteBlock block{0, nullptr};
    int32_t check = 0;
    const CPresetSlot slots[] = {name, mode, block, check};
    LoadPresetValues(path.c_str(), CADENZ_TEXT("Preset"), nullptr, nullptr, kNames, kTypes,
                     slots);
    const Preset expected(mode);
    const bool whole =
        (mode == 1 || mode == 2) && name == expected.name && check == expected.check &&
        block.m_nSize == expected.block.m_nSize &&
        std::equal(expected.bytes.begin(), expected.bytes.end(), block.m_pData);
    delete[] block.m_pData;
    return whole ? mode : 0;
}

[[noreturn]] void WriteForever(const WideString& path, int reportFd)
{
    Preset presets[2] = {Preset(1), Preset(2)};
    for (unsigned n = 0;; ++n) {
        SavePreset(path, presets[n % 2]);
        const char done = 1;
        if (write(reportFd, &done, 1) != 1)
            _exit(1);
    }
}

TEST(PresetProfileCrash, KilledWriterLeavesTheOldOrTheNewPreset)
{
    ScratchFolder folder;
    const WideString path = folder.File("crash.ini");
    Preset first(1);
    SavePreset(path, first);
    ASSERT_EQ(LoadedPreset(path), 1);

    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 24; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(report[0]);
            WriteForever(path, report[1]);
        }
        close(report[1]);
        // Let the writer finish a varying number of saves, then kill it in
        // the middle of the next one.
        const int saves = 1 + round % 5;
        char done = 0;
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(read(report[0], &done, 1), 1);
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        close(report[0]);
        EXPECT_TRUE(WIFSIGNALED(status));

        const int loaded = LoadedPreset(path);
        EXPECT_NE(loaded, 0) << "round " << round;
        ++seen[loaded];
    }
    // Both presets reached the file at some point.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

}  // namespace
