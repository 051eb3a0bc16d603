// Our profile writer on disk: whole-file replacement, encodings, files it
// cannot read, file modes, links.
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

// Flush's result is dropped here, so a test that uses this helper judges the save by what it then
// finds on disk.
void Save(const std::filesystem::path& path, const char* key, const char* value)
{
    CProfileFile file(PathText(path), W("S"));
    file.WriteText(W(key), W(value));
    file.Flush();
}

// Counts direct entries only, without going into subfolders. A count of 1 after a save means that
// no temporary was left beside the profile.
size_t EntriesIn(const std::filesystem::path& folder)
{
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

// Text as UTF-16 bytes in either order, with the mark.
std::string Utf16Bytes(const CadenzChar* text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (; *text != 0; ++text) {
        // One unit at a time, so the two halves of a surrogate pair go out as two units. U+00E9
        // has high byte 00 and low byte E9: E9 00 in little-endian order, 00 E9 in big-endian.
        const auto unit = static_cast<char16_t>(*text);
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

const CadenzChar kJose[] = CADENZ_TEXT("C:\\Jos\u00E9\\click.wav");
const CadenzChar kBeyondCodePage[] = CADENZ_TEXT("Caf\u00E9 \u2713");

TEST(PresetProfileWriter, ANewFileIsCodePage1252UnlessItsTextNeedsUnicode)
{
    struct Case {
        const CadenzChar* text;
        std::string bytes;
    };
    const Case cases[] = {
        {CADENZ_TEXT("C:\\a.wav"), "[S]\r\nName=C:\\a.wav\r\n"},
        {kJose, "[S]\r\nName=C:\\Jos\xE9\\click.wav\r\n"},
        {kBeyondCodePage, Utf16Bytes(CADENZ_TEXT("[S]\r\nName=Caf\u00E9 \u2713\r\n"), false)},
    };
    for (const Case& c : cases) {
        // An empty file holds nothing to keep either.
        for (const bool empty : {false, true}) {
            // A new folder for each pass, so that the entry count below sees this pass's files and
            // nothing from the one before.
            ScratchFolder folder;
            const auto path = folder.Path() / "p.ini";
            if (empty)
                WriteFileBytes(path, "");
            CProfileFile file(PathText(path), W("S"));
            file.WriteText(W("Name"), c.text);
            // Nothing reaches the disk before the save ends.
            EXPECT_EQ(std::filesystem::exists(path), empty);
            EXPECT_TRUE(file.Flush());
            EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.bytes;
            EXPECT_EQ(EntriesIn(folder.Path()), 1u);
            // Read through a second object, so the text has to come from the disk and not from
            // what the writer still holds.
            EXPECT_EQ(CProfileFile(PathText(path), W("S")).ReadText(W("Name"), W(""), 100),
                      c.text);
        }
    }
}

TEST(PresetProfileWriter, AFileKeepsItsEncodingAndTheBytesOfOtherSections)
{
    // Other programs' sections, with the line ends they chose.
    const CadenzChar others[] = CADENZ_TEXT("[Other]\r\nName=Caf\u00E9 \u20AC 5\r\n[Third]\nx=1\n");
    // The existing text already ends in a line break, so the leading \r\n leaves an empty line
    // before the new section.
    const CadenzChar added[] =
        CADENZ_TEXT("\r\n[Cadenz]\r\nClickFileName=C:\\Jos\u00E9\\click.wav\r\n");
    struct Case {
        const char* name;
        std::string file;
        std::string added;
    };
    const std::string utf8 = "[Other]\r\nName=Caf\xC3\xA9 \xE2\x82\xAC 5\r\n[Third]\nx=1\n";
    const std::string utf8Added = "\r\n[Cadenz]\r\nClickFileName=C:\\Jos\xC3\xA9\\click.wav\r\n";
    // Utf16Bytes puts a mark in front of everything it encodes. The added text lands in the middle
    // of a file that has its mark already, so substr(2) cuts those two bytes off.
    const Case cases[] = {
        {"code page 1252", "[Other]\r\nName=Caf\xE9 \x80 5\r\n[Third]\nx=1\n",
         "\r\n[Cadenz]\r\nClickFileName=C:\\Jos\xE9\\click.wav\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, utf8Added},
        {"UTF-16LE", Utf16Bytes(others, false), Utf16Bytes(added, false).substr(2)},
        {"UTF-16BE", Utf16Bytes(others, true), Utf16Bytes(added, true).substr(2)},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const auto path = folder.Path() / "p.ini";
        WriteFileBytes(path, c.file);
        // The file has no such section, so the save has to append one. All that came before must
        // then match byte for byte, including the bare \n line ends of [Third].
        CProfileFile file(PathText(path), W("Cadenz"));
        file.WriteText(W("ClickFileName"), kJose);
        EXPECT_TRUE(file.Flush()) << c.name;
        EXPECT_EQ(ReadFileBytes(path), c.file + c.added) << c.name;
        EXPECT_EQ(CProfileFile(PathText(path), W("Other")).ReadText(W("Name"), W(""), 100),
                  CADENZ_TEXT("Caf\u00E9 \u20AC 5"))
            << c.name;
    }
}

// A save that replaces the one byte that is not UTF-8 must not change how
// the sections it leaves alone read afterwards.
TEST(PresetProfileWriter, ASaveLeavesHowOtherSectionsReadAsItWas)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "p.ini";
    WriteFileBytes(path, "[Other]\r\nClickFileName=\xC3\xA9.wav\r\n"
                         "[Cadenz]\r\nClickFileName=\xE9.wav\r\n");
    // Opens the file anew on each call, so the second call sees what the save left on disk.
    const auto other = [&] {
        return CProfileFile(PathText(path), W("Other")).ReadText(W("ClickFileName"), W(""), 100);
    };
    const WideString before = other();
    EXPECT_EQ(before, CADENZ_TEXT("\u00C3\u00A9.wav"));
    CProfileFile file(PathText(path), W("Cadenz"));
    file.WriteText(W("ClickFileName"), W("a.wav"));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(other(), before);
}

TEST(PresetProfileWriter, TextAnExistingFileCannotHoldFailsTheSave)
{
    // A high surrogate without its partner. Neither code page 1252 nor well-formed UTF-8 has a
    // form for it.
    const CadenzChar lone[] = {'x', 0xD800, 0};
    struct Case {
        std::string file;
        const CadenzChar* text;
    };
    const Case cases[] = {
        // Plain ASCII is read as code page 1252, as Windows reads it.
        {"[Other]\r\nA=1\r\n", kBeyondCodePage},
        {"[Other]\r\nA=Caf\xE9\r\n", kBeyondCodePage},
        {"[Other]\r\nA=Caf\xC3\xA9\r\n", lone},
        {"\xEF\xBB\xBF[Other]\r\n", lone},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const auto path = folder.Path() / "p.ini";
        WriteFileBytes(path, c.file);
        CProfileFile file(PathText(path), W("S"));
        file.WriteText(W("Name"), c.text);
        EXPECT_FALSE(file.Flush()) << c.file;
        // A refused save must keep the old bytes and also clear away anything it had begun to
        // write next to them.
        EXPECT_EQ(ReadFileBytes(path), c.file);
        EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    }
}

TEST(PresetProfileWriter, KeepsTheFilesModeAndFollowsLinks)
{
    ScratchFolder folder;
    const auto target = folder.Path() / "target.ini";
    const auto link = folder.Path() / "link.ini";
    Save(target, "A", "1");
    // Set after the first save, so finding 0640 at the end shows that the second save carried the
    // mode over to the new content.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    Save(link, "B", "2");
    // Replacing the link's own path would turn it into a plain file and leave target.ini without
    // B.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "[S]\r\nA=1\r\nB=2\r\n");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(PresetProfileWriter, KeepsUtf16FilesInUtf16)
{
    ScratchFolder folder;
    const auto path = folder.Path() / "wide.ini";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // Two bytes of mark and five units make 12; the added K=v line has five more units, which
    // makes 22.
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
    // Written as it stands, this name would close [S] early and open a section [T] of its own.
    CProfileFile file(PathText(path), W("S]\r\n[T"));
    file.WriteText(W("A"), W("1"));
    file.Flush();
    CProfileFile keys(PathText(path), W("S"));
    // This key would break into a line "A" and a line "B=1". The one check at the end covers both
    // saves, as either of them would have created the file.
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
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. Exit code 100 is above 1, so the parent reports it as -1.
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(100);
        // The result travels as the exit status, so call has to return 0 or 1; a greater status
        // counts as a failed child. _exit keeps the child from running the test program's own exit
        // handlers.
        _exit(call());
    }
    int status = 0;
    // The test for a failed fork comes first, since waitpid with -1 would wait for any child at
    // all.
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
             // The folder is handed over as well, so that the user may create and replace files in
             // it and the unreadable file is the one obstacle to the save.
             HandToUnprivilegedUser(path.parent_path());
             WriteFileBytes(path, others);
             HandToUnprivilegedUser(path);
             ASSERT_EQ(chmod(path.c_str(), 0200), 0);
         },
         [](const std::filesystem::path& path) {
             return AsUnprivilegedUser([&] { return SaveMode(path, 5); });
         },
         [](const std::filesystem::path& path) {
             // The owner gets read permission back, or the comparison that follows could not open
             // the file when the tests run without root.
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
        // A subfolder, so that a case can give it to another user while the scratch folder itself
        // keeps its owner.
        const auto folder = scratch.Path() / "own";
        std::filesystem::create_directory(folder);
        const auto path = folder / "p.ini";
        c.prepare(path);
        EXPECT_EQ(c.save(path), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(c.kept(path)), others) << c.name;
        // The one entry is p.ini, be it a file or a folder; a second would be a leftover of the
        // failed save.
        EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
    }
    // Only a missing file counts as an empty one.
    ScratchFolder scratch;
    EXPECT_EQ(SaveMode(scratch.Path() / "new.ini", 5), 1);
    EXPECT_EQ(ReadFileBytes(scratch.Path() / "new.ini"), "[Cadenz]\r\nMode=5\r\n");
}

}  // namespace
