// The parts of a batch on their own: reading a file list, taking a share
// of it, and the results log's lines.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/results/ResultsLog.h"
#include "tools/cadenz/run/FileList.h"
#include "tools/cadenz/run/Shard.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// One list to parse: its bytes, whether names end in NUL instead of newline, and the paths
// expected, in list order.
struct ListCase {
    const char* name;
    // A std::string, not a char pointer, because some rows hold NUL bytes. With the s suffix
    // "a.wav\0b.wav\0"s keeps all its 12 bytes; as a plain literal it would end at the first NUL
    // and hold just a.wav.
    std::string text;
    bool nul;
    std::vector<std::string> paths;
};

// Names a case by its text: gtest would print its bytes, padding included.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(FileListTest, GivesEveryPathAsWritten)
{
    // The third argument is the name an error would give the list; it plays no part in the paths
    // returned.
    EXPECT_EQ(ParseFileList(GetParam().text, GetParam().nul, "list"), GetParam().paths);
}

// With NUL as the separator, CR and newline are ordinary characters of a name, so "x\r\n.wav"
// comes back whole. In both modes empty entries are dropped and a last entry without its
// terminator still counts. The lambda turns the name field into the test's name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lists, FileListTest,
    ::testing::Values(
        ListCase{"Lines", "a.wav\nb c/d.flac\n", false, {"a.wav", "b c/d.flac"}},
        ListCase{"NoFinalNewline", "a.wav\nb.wav", false, {"a.wav", "b.wav"}},
        ListCase{"BlankLines", "\n\na.wav\n\n\nb.wav\n\n", false, {"a.wav", "b.wav"}},
        ListCase{"Crlf", "a.wav\r\nb.wav\r\n", false, {"a.wav", "b.wav"}},
        // One CR belongs to the line's end; any before it to the name.
        ListCase{"OnlyOneCrDropped", "a.wav\r\r\n", false, {"a.wav\r"}},
        ListCase{"SpacesKept", " a .wav \n", false, {" a .wav "}},
        ListCase{"Empty", "", false, {}},
        ListCase{"Nul", "a.wav\0b.wav\0"s, true, {"a.wav", "b.wav"}},
        ListCase{"NulNewlineInName", "new\nline.wav\0x\r\n.wav"s, true,
                 {"new\nline.wav", "x\r\n.wav"}},
        ListCase{"NulEmptyEntries", "\0a.wav\0\0b.wav"s, true, {"a.wav", "b.wav"}}),
    [](const auto& info) { return info.param.name; });

// A list that must be refused, with a fragment the error text has to contain rather than the whole
// text.
struct BadListCase {
    const char* name;
    std::string text;
    bool nul;
    const char* message;
};

// gtest finds this through the argument's type, so it has to stay in the namespace of BadListCase.
void PrintTo(const BadListCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadFileListTest : public ::testing::TestWithParam<BadListCase> {};

TEST_P(BadFileListTest, IsBadUsageNamingTheEntry)
{
    try {
        ParseFileList(GetParam().text, GetParam().nul, "list.txt");
        // Reached when the parser returns instead of throwing; without it a list wrongly accepted
        // would pass the test.
        ADD_FAILURE() << "accepted";
    } catch (const CToolError& e) {
        EXPECT_EQ(e.Code(), EExit::Usage);
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
        // rfind with position 0 tries a match at the very start and nowhere else, so this checks
        // that the message begins with the option and the list's name.
        EXPECT_EQ(std::string(e.what()).rfind("--files-from list.txt: ", 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BadFileListTest,
    ::testing::Values(BadListCase{"NulInLines", "a.wav\nb\0c.wav\n"s, false,
                                  "line 2 holds a NUL byte; a list of names ended by NUL "
                                  "(find -print0) needs -0"},
                      BadListCase{"StandardInputInLines", "a.wav\n-\n", false, "line 2: - "},
                      BadListCase{"StandardInputInNul", "a.wav\0-\0"s, true, "entry 2: - "}),
    [](const auto& info) { return info.param.name; });

TEST(FileListReadTest, AMissingListIsBadUsageWithTheReason)
{
    try {
        ReadFileList("/nonexistent/list.txt", false);
        ADD_FAILURE() << "read";
    } catch (const CToolError& e) {
        EXPECT_EQ(e.Code(), EExit::Usage);
        // The whole message is compared, the system's own text for a missing file included.
        EXPECT_STREQ(e.what(), "--files-from /nonexistent/list.txt: No such file or directory");
    }
}

// The text of a K/N choice and what it must parse to. The index is the share after any wrapping,
// so it can differ from the K written: "4/4" gives index 0.
struct ShardCase {
    const char* text;
    unsigned index;
    unsigned count;
};

void PrintTo(const ShardCase& c, std::ostream* os)
{
    *os << c.text;
}

class ShardParseTest : public ::testing::TestWithParam<ShardCase> {};

TEST_P(ShardParseTest, ReadsKAndN)
{
    const ShardChoice shard = ParseShard(GetParam().text);
    EXPECT_EQ(shard.index, GetParam().index);
    EXPECT_EQ(shard.count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Shards, ShardParseTest,
                         ::testing::Values(ShardCase{"0/1", 0, 1}, ShardCase{"0/4", 0, 4},
                                           ShardCase{"3/4", 3, 4},
                                           // Arrays numbered from 1: task N is share 0.
                                           ShardCase{"4/4", 0, 4}, ShardCase{"1/1", 0, 1},
                                           ShardCase{"99/100", 99, 100}));

// A K/N text to refuse, and a fragment of the message that tells the user why.
struct BadShardCase {
    const char* text;
    const char* message;
};

void PrintTo(const BadShardCase& c, std::ostream* os)
{
    *os << c.text;
}

class BadShardTest : public ::testing::TestWithParam<BadShardCase> {};

TEST_P(BadShardTest, IsBadUsageSayingWhy)
{
    try {
        ParseShard(GetParam().text);
        ADD_FAILURE() << "accepted " << GetParam().text;
    } catch (const CToolError& e) {
        EXPECT_EQ(e.Code(), EExit::Usage);
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// "5/4" is the first K past the range, as K equal to N is still taken for share 0. "0/0" must be
// blamed on N, not on K. "/" lacks both numbers and is answered with the task ID variable, while
// "3/" lacks just N and is answered with the count variable.
INSTANTIATE_TEST_SUITE_P(
    Shards, BadShardTest,
    ::testing::Values(BadShardCase{"5/4", "K counts from 0 to N-1"},
                      BadShardCase{"0/0", "N, the number of shares, is at least 1"},
                      // Unset variables in a job script that is not an array task.
                      BadShardCase{"/", "$SLURM_ARRAY_TASK_ID"},
                      BadShardCase{"3/", "$SLURM_ARRAY_TASK_COUNT"},
                      BadShardCase{"-1/4", "expected K/N"}, BadShardCase{"1/4/2", "expected K/N"},
                      BadShardCase{"a/b", "expected K/N"}, BadShardCase{"1 /4", "expected K/N"},
                      BadShardCase{"", "expected K/N"}));

// N tasks numbered 0..N-1, or 1..N, take every position exactly once, in
// shares whose sizes differ by one at most.
TEST(ShardCoverTest, EveryPositionInExactlyOneShareOfEqualSize)
{
    for (unsigned count = 1; count <= 9; ++count) {
        // Both numberings must cover the list. For 4 shares numbered from 1, the tasks 1, 2, 3, 4
        // take the shares 1, 2, 3, 0.
        for (const unsigned first : {0u, 1u}) {
            // Starts at no positions at all and passes through lists shorter than the number of
            // shares, where some shares stay empty.
            for (std::size_t positions = 0; positions <= 40; ++positions) {
                std::vector<int> taken(positions, 0);
                // The distinct share sizes, sorted by the set, so the first is the smallest and
                // the last the largest.
                std::set<std::size_t> sizes;
                for (unsigned task = first; task < first + count; ++task) {
                    const ShardChoice shard =
                        ParseShard(std::to_string(task) + "/" + std::to_string(count));
                    std::size_t size = 0;
                    for (std::size_t p = 0; p < positions; ++p) {
                        if (InShard(p, shard)) {
                            ++taken[p];
                            ++size;
                        }
                    }
                    sizes.insert(size);
                }
                for (std::size_t p = 0; p < positions; ++p)
                    ASSERT_EQ(taken[p], 1) << p << " of " << positions << " in " << count;
                // The set is not empty here, since count is at least 1 and each task inserts a
                // size. For 7 positions in 3 shares the sizes are 3, 2 and 2, the set is {2, 3}
                // and the difference 1.
                EXPECT_LE(*sizes.rbegin() - *sizes.begin(), 1u);
            }
        }
    }
}

// A list that grows at its end keeps each earlier input in its share.
TEST(ShardCoverTest, AppendingToTheListMovesNoEarlierInput)
{
    // Membership depends on the position alone, not on the list's length: share 2 of 5 holds
    // positions 2, 7, 12 and so on, however many follow.
    const ShardChoice shard = ParseShard("2/5");
    for (std::size_t p = 0; p < 100; ++p)
        EXPECT_EQ(InShard(p, shard), p % 5 == 2) << p;
}

// Gives each test a fresh folder under /tmp and removes it afterwards, so no log is left for the
// next test to read.
class ResultsLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's.
        char pattern[] = "/tmp/cadenz-log-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    static void Write(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file when Write returns. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An entry with fixed results. Its fractions, 3.5 and 0.25, are exact in binary, so the tests
    // can compare them with == after a trip through JSON. The double share, the times and the
    // reason are left as LogEntry sets them.
    static LogEntry Entry(const std::string& path, const char* status)
    {
        LogEntry entry;
        entry.path = path;
        entry.status = status;
        entry.beats = 7;
        entry.duration = 3.5;
        entry.tempo.tempo = 120.0;
        entry.tempo.low = 118.0;
        entry.tempo.high = 122.0;
        entry.tempo.halfShare = 0.25;
        entry.outputs = {"out/a.cadenz.wav", "out/a.beats.txt"};
        return entry;
    }
    std::string m_dir;
};

TEST_F(ResultsLogTest, ALineIsOneObjectWithEveryField)
{
    const std::string line = LogLine(Entry("music/a.wav", kLoggedDone), "node7");
    ASSERT_EQ(line.back(), '\n');
    // The first newline is also the last character, so the entry takes exactly one line; the log's
    // reader depends on that.
    ASSERT_EQ(line.find('\n'), line.size() - 1);
    const nlohmann::json entry = nlohmann::json::parse(line);
    EXPECT_EQ(entry["path"], "music/a.wav");
    EXPECT_EQ(entry["status"], "done");
    EXPECT_EQ(entry["duration"], 3.5);
    EXPECT_EQ(entry["beats"], 7);
    EXPECT_EQ(entry["tempo"]["bpm"], 120.0);
    EXPECT_EQ(entry["tempo"]["low"], 118.0);
    EXPECT_EQ(entry["tempo"]["high"], 122.0);
    EXPECT_EQ(entry["tempo"]["half_share"], 0.25);
    // Entry() does not set this share, so the check is that a zero is written out rather than left
    // off.
    EXPECT_EQ(entry["tempo"]["double_share"], 0.0);
    EXPECT_EQ(entry["outputs"], nlohmann::json({"out/a.cadenz.wav", "out/a.beats.txt"}));
    // Entry() gives no times, so just the presence of the two fields is checked.
    EXPECT_TRUE(entry.contains("cpu_seconds"));
    EXPECT_TRUE(entry.contains("wall_seconds"));
    EXPECT_EQ(entry["host"], "node7");
}

TEST_F(ResultsLogTest, PathsReadBackAsWrittenUtf8OrNot)
{
    // The third path holds the byte 0xE9 outside any valid UTF-8 sequence. JSON text cannot carry
    // it as it is, so the writer has to encode such a path in a way the reader can undo.
    for (const std::string& path : {"a.wav"s, "Björk/Jóga.flac"s, "latin1-\xe9t\xe9.wav"s,
                                   "quote\"back\\slash\ttab.wav"s}) {
        std::string read, status;
        ASSERT_TRUE(ReadLogLine(LogLine(Entry(path, kLoggedFailed), ""), read, status)) << path;
        EXPECT_EQ(read, path);
        EXPECT_EQ(status, "failed");
    }
}

TEST_F(ResultsLogTest, DoneInputsAreReadAndTornOrForeignLinesIgnored)
{
    const std::string done = LogLine(Entry("a.wav", kLoggedDone), "h");
    const std::string failed = LogLine(Entry("b.wav", kLoggedFailed), "h");
    const std::string retried = LogLine(Entry("b.wav", kLoggedDone), "h");
    const std::string skipped = LogLine(Entry("c.wav", kLoggedSkipped), "h");
    const std::string torn = LogLine(Entry("d.wav", kLoggedDone), "h").substr(0, 40);
    // The torn line goes last because it has no newline and would swallow whatever followed it.
    // Between the good entries stand an empty line, an object whose path is a number, an array and
    // plain text. b.wav failed first and was done later, so it counts as done; c.wav was skipped
    // and does not.
    Write(Path("log.jsonl"), done + failed + skipped + "\n{\"path\":3,\"status\":\"done\"}\n[]\n" +
                                 "not json\n" + retried + torn);
    const std::unordered_set<std::string> read = LoggedDone(Path("log.jsonl"));
    EXPECT_EQ(read, (std::unordered_set<std::string>{"a.wav", "b.wav"}));
    // A log that does not exist yet reads as nothing done, not as an error, so a first run may
    // already ask to resume.
    EXPECT_TRUE(LoggedDone(Path("none.jsonl")).empty());
}

// After a crash the log may end inside a line: the next entry still gets
// a line of its own, and both the old entries and the new one are read.
TEST_F(ResultsLogTest, AnEntryAfterATornLineStartsALineOfItsOwn)
{
    const std::string torn = LogLine(Entry("torn.wav", kLoggedDone), "h").substr(0, 30);
    Write(Path("log.jsonl"), LogLine(Entry("a.wav", kLoggedDone), "h") + torn);
    {
        // The inner scope destroys the log, and so ends its use of the file, before the file is
        // read back.
        CResultsLog log(Path("log.jsonl"));
        EXPECT_EQ(log.Append(Entry("b.wav", kLoggedDone)), 0);
    }
    const std::string text = Read(Path("log.jsonl"));
    // The torn piece must be closed by a newline before the new object. Joined on one line, the
    // two would not parse, and b.wav would be lost along with torn.wav.
    EXPECT_NE(text.find(torn + "\n{"), std::string::npos) << text;
    EXPECT_EQ(LoggedDone(Path("log.jsonl")), (std::unordered_set<std::string>{"a.wav", "b.wav"}));
}

TEST_F(ResultsLogTest, ALogThatCannotBeOpenedIsAFileErrorNamingIt)
{
    try {
        // The missing folder makes the constructor throw, so the error comes before any entry is
        // appended.
        CResultsLog log(Path("no/such/folder/log.jsonl"));
        ADD_FAILURE() << "opened";
    } catch (const CToolError& e) {
        EXPECT_EQ(e.Code(), EExit::File);
        EXPECT_NE(std::string(e.what()).find("no/such/folder/log.jsonl: cannot open the log"),
                  std::string::npos)
            << e.what();
    }
}

// A full disk: the entry's write fails with the reason, for the run to tell.
TEST_F(ResultsLogTest, AFailedWriteIsReportedWithItsReason)
{
    // Writes to /dev/full fail with ENOSPC although it opens normally, so the failure shows up in
    // Append and not in the constructor. Systems without the device skip the test.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CResultsLog log("/dev/full");
    // Append hands back the errno value of the failed write, and 0 on success, instead of
    // throwing.
    EXPECT_EQ(log.Append(Entry("a.wav", kLoggedDone)), ENOSPC);
}

}  // namespace
