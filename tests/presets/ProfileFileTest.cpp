// Our profile writer on disk: whole-file replacement, file modes, links.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/posix/ProfileFile.h"
#include "presets/PresetStore.h"
#include "tests/presets/Scratch.h"
#include "tests/presets/TestText.h"

namespace {

void Save(const std::filesystem::path& path, const char* key, const char* value)
{
    CProfileFile file(PathText(path), W("S"));
    file.WriteText(W(key), W(value));
    file.Flush();
}

TEST(PresetProfileWriter, WritesUtf8AndLeavesNoTemporaryFiles)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "p.ini";
    CProfileFile file(PathText(path), W("S"));
    const CadenzChar text[] = {'C', 'a', 'f', 0xE9, ' ', 0x2713, 0};
    file.WriteText(W("Name"), text);
    file.WriteText(W("Mode"), W("1"));
    // Nothing reaches the disk before the save ends.
    EXPECT_FALSE(std::filesystem::exists(path));
    file.Flush();
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nName=Caf\xC3\xA9 \xE2\x9C\x93\r\nMode=1\r\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(PresetProfileWriter, KeepsTheFilesModeAndFollowsLinks)
{
    ScratchFolder folder;
    const auto target = folder.Path() / "target.ini";
    const auto link = folder.Path() / "link.ini";
    Save(target, "A", "1");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    Save(link, "B", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nA=1\r\nB=2\r\n");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(PresetProfileWriter, KeepsUtf16FilesInUtf16)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "wide.ini";
    WriteFileBytes(path, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
    Save(path, "K", "v");
    EXPECT_EQ(ReadFileBytes(path), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0v\0\r\0\n\0", 22));
}

TEST(PresetProfileWriter, AMissingFolderLeavesNothingBehind)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "absent" / "p.ini";
    Save(path, "A", "1");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "absent"));
}

TEST(PresetProfileWriter, NamesWithLineBreaksAreNotWritten)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "p.ini";
    CProfileFile file(PathText(path), W("S]\r\n[T"));
    file.WriteText(W("A"), W("1"));
    file.Flush();
    CProfileFile keys(PathText(path), W("S"));
    keys.WriteText(W("A\nB"), W("1"));
    keys.Flush();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A preset save through the profile back end, as a host makes it.
int32_t SaveMode(const std::filesystem::path& path, int32_t mode)
{
    const CadenzChar* names[] = {CADENZ_TEXT("Mode")};
    const CPresetSlot slots[] = {mode};
    return SavePresetValues(PathText(path).c_str(), CADENZ_TEXT("Cadenz"), nullptr, nullptr,
                            names, CADENZ_TEXT("INT"), slots);
}

// Runs call as a user whom file permissions bind: as nobody in a child
// process when the tests run as root (who may read any file), here
// otherwise. The call's result, or -1 when the child failed.
int32_t AsUnprivilegedUser(const std::function<int32_t()>& call)
{
    if (geteuid() != 0)
        return call();
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(100);
        _exit(call());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

// Makes path belong to the user AsUnprivilegedUser runs as.
void HandToUnprivilegedUser(const std::filesystem::path& path)
{
    if (geteuid() != 0)
        return;
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

TEST(PresetProfileWriter, AFileThatCannotBeReadFailsTheSaveAndStaysAsItWas)
{
    const std::string others = "[Other]\r\nA=1\r\n[Third]\r\nB=2\r\n";
    struct Case {
        const char* name;
        // Sets up the file at path (in a folder of its own) that a save cannot read.
        std::function<void(const std::filesystem::path&)> prepare;
        std::function<int32_t(const std::filesystem::path&)> save;
        // The file that must keep others.
        std::function<std::filesystem::path(const std::filesystem::path&)> kept;
    };
    const Case cases[] = {
        {"a write-only file",
         [&](const std::filesystem::path& path) {
             HandToUnprivilegedUser(path.parent_path());
             WriteFileBytes(path, others);
             HandToUnprivilegedUser(path);
             ASSERT_EQ(chmod(path.c_str(), 0200), 0);
         },
         [](const std::filesystem::path& path) {
             return AsUnprivilegedUser([&] { return SaveMode(path, 5); });
         },
         [](const std::filesystem::path& path) {
             chmod(path.c_str(), 0600);
             return path;
         }},
        // Opens, but every read fails (EISDIR), for root too.
        {"a folder",
         [&](const std::filesystem::path& path) {
             std::filesystem::create_directory(path);
             WriteFileBytes(path / "inside.ini", others);
         },
         [](const std::filesystem::path& path) { return SaveMode(path, 5); },
         [](const std::filesystem::path& path) { return path / "inside.ini"; }},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const auto folder = scratch.Path() / "own";
        std::filesystem::create_directory(folder);
        const auto path = folder / "p.ini";
        c.prepare(path);
        EXPECT_EQ(c.save(path), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(c.kept(path)), others) << c.name;
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 1u) << c.name;
    }
    // Only a missing file counts as an empty one.
    ScratchFolder scratch;
    EXPECT_EQ(SaveMode(scratch.Path() / "new.ini", 5), 1);
    EXPECT_EQ(ReadFileBytes(scratch.Path() / "new.ini"), "[Cadenz]\r\nMode=5\r\n");
}

}  // namespace
