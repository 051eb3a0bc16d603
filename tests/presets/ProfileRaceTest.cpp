// Saves of different sections of one profile file, from many threads and
// processes at once, all reach the file: a save never loses another's.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/FileLock.h"
#include "presets/PresetStore.h"
#include "tests/presets/Scratch.h"
#include "tests/presets/TestText.h"

namespace {

const CadenzChar* const kNames[] = {CADENZ_TEXT("Value")};
const CadenzChar kTypes[] = CADENZ_TEXT("INT");

// Gives 1 for a save that succeeded, which is what the callers compare with.
int32_t Save(const WideString& path, const std::string& section, int32_t value)
{
    const CPresetSlot slots[] = {value};
    return SavePresetValues(path.c_str(), W(section.c_str()).c_str(), nullptr, nullptr, kNames,
                            kTypes, slots);
}

// The section's value, or -1 when it is not in the file.
int32_t Load(const WideString& path, const std::string& section)
{
    int32_t value = -1;
    const CPresetSlot slots[] = {value};
    LoadPresetValues(path.c_str(), W(section.c_str()).c_str(), nullptr, nullptr, kNames, kTypes,
                     slots);
    return value;
}

std::string Section(const std::string& prefix, int n)
{
    return prefix + std::to_string(n);
}

// `threads` threads, each saving `each` sections of its own, one by one.
// The number of saves that reported failure.
int SaveOnThreads(const WideString& path, const std::string& prefix, int threads, int each)
{
    std::vector<std::thread> running;
    // One counter for each thread, sized before any of them starts, so that no two threads write
    // the same element and no lock is needed.
    std::vector<int> failed(static_cast<std::size_t>(threads), 0);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. The references stay valid
        // because the threads are joined before this function returns.
        running.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Gives each thread a range of its own: with each = 8, thread 2 saves sections 16
                // to 23. The number is also the value saved, which MissingSections relies on.
                const int n = t * each + i;
                failed[static_cast<std::size_t>(t)] += Save(path, Section(prefix, n), n) == 1 ? 0 : 1;
            }
        });
    }
    // The counters may be added up only after the joins, when no thread writes to them any more.
    for (std::thread& thread : running)
        thread.join();
    int total = 0;
    for (int f : failed)
        total += f;
    return total;
}

// Section n has to hold the value n, so a section with another section's value counts as missing
// too.
int MissingSections(const WideString& path, const std::string& prefix, int count)
{
    int missing = 0;
    for (int n = 0; n < count; ++n)
        missing += Load(path, Section(prefix, n)) == n ? 0 : 1;
    return missing;
}

TEST(PresetProfileRace, SixteenThreadsKeepEverySection)
{
    ScratchFolder folder;
    const WideString path = folder.File("threads.ini");
    // 16 threads with 8 sections each make T0 to T127, and all of them go into a file that does
    // not exist at the start.
    EXPECT_EQ(SaveOnThreads(path, "T", 16, 8), 0);
    EXPECT_EQ(MissingSections(path, "T", 16 * 8), 0);
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(PresetProfileRace, TwoProcessesOfFourThreadsKeepAll200Sections)
{
    ScratchFolder folder;
    const WideString path = folder.File("processes.ini");
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it never goes on into the parent's part of the test.
        // Its 4 threads save 25 sections each, 100 for each prefix.
        if (child == 0)
            _exit(SaveOnThreads(path, prefix, 4, 25) == 0 ? 0 : 1);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both writers must have ended before the sections are counted, or a save still to come
        // would look like a lost one.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save reported failure";
    }
    EXPECT_EQ(MissingSections(path, "A", 100) + MissingSections(path, "B", 100), 0);
}

TEST(PresetProfileRace, ASaveRemovesTheTemporariesOfSavesThatDied)
{
    ScratchFolder folder;
    const WideString path = folder.File("p.ini");
    // A process that has ended: its number names no running process.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    // Until it is waited for, an ended child keeps its process number, and a check for a running
    // process would still find it.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = "p.ini.tmp-" + std::to_string(gone) + "-12345";
    // Carries this test's own process number, which is running for as long as the save takes.
    const std::string live = "p.ini.tmp-" + std::to_string(getpid()) + "-777";
    const std::string other = "q.ini.tmp-" + std::to_string(gone) + "-12345";
    for (const std::string& name : {dead, live, other})
        WriteFileBytes(folder.Sub(name.c_str()), "half a save");

    ASSERT_EQ(Save(path, "S", 1), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.Sub(dead.c_str())));
    EXPECT_TRUE(std::filesystem::exists(folder.Sub(live.c_str()))) << "a running process's";
    EXPECT_TRUE(std::filesystem::exists(folder.Sub(other.c_str()))) << "another file's";
    EXPECT_EQ(Load(path, "S"), 1);
}

TEST(PresetProfileRace, ALockHeldElsewhereFailsTheLockWithItsReason)
{
    ScratchFolder folder;
    const std::string path = folder.Sub("held.ini").string();
    WriteFileBytes(path, "[S]\r\nValue=5\r\n");
    // An flock lock belongs to the open file, not to the process, so this separate open conflicts
    // with the one Acquire makes even though both are in one process.
    const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    // Cleared first, so that EWOULDBLOCK below can only come from the attempt to lock.
    errno = 0;
    EXPECT_FALSE(CFileLock::Acquire(path, std::chrono::milliseconds(50)).has_value());
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Closing the only descriptor of this open file releases its lock, so the next attempt
    // succeeds.
    close(holder);
    EXPECT_TRUE(CFileLock::Acquire(path, std::chrono::milliseconds(50)).has_value());
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nValue=5\r\n");
}

TEST(PresetProfileRace, ALockOnAMissingFileLeavesNoFileWhenNothingIsSaved)
{
    ScratchFolder folder;
    const std::string path = folder.Sub("new.ini").string();
    {
        // The inner braces end the lock's life before the last check. Taking the lock creates the
        // missing file, and letting go of it must remove that file again.
        const auto lock = CFileLock::Acquire(path, std::chrono::milliseconds(50));
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(std::filesystem::exists(path)) << "the file to lock";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
