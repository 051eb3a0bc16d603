// Our profile writer on disk: whole-file replacement, file modes, links.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>


#include "platform/posix/ProfileFile.h"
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

}  // namespace
