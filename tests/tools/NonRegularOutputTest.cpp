// Outputs that are not regular files (standard output, FIFOs, devices and
// links to them) are written into as they are and never replaced, for root
// and for an ordinary user alike.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ToolFixture.h"

namespace {

// Drains a FIFO from before the tool opens it until told that it is done.
class CFifoReader {
public:
    explicit CFifoReader(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_NONBLOCK)), m_thread([this] { Drain(); })
    {
    }
    ~CFifoReader() { Finish(); }

    std::string Finish()
    {
        m_bDone = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    void Drain()
    {
        char buffer[65536];
        for (;;) {
            const bool last = m_bDone;
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                m_bytes.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno != EAGAIN)
                return;
            if (last)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int m_fd;
    std::string m_bytes;
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};

mode_t KindOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

uint32_t Le32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

const ERunAs kUsers[] = {ERunAs::Caller, ERunAs::Unprivileged};

std::string Who(ERunAs runAs)
{
    return runAs == ERunAs::Caller ? "as the caller" : "as nobody";
}

class NonRegularOutputTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        m_input = MakeInput("in.wav", 6.0);
        // libsndfile rounds into FLAC a step differently from WAV.
        ASSERT_EQ(Run({"-q", "-o", "ref.wav", "in.wav"}).code, 0);
        ASSERT_EQ(Run({"-q", "-o", "ref.flac", "in.wav"}).code, 0);
        m_reference = ReadAudio(Path("ref.wav")).samples;
        m_flacReference = ReadAudio(Path("ref.flac")).samples;
        ASSERT_FALSE(m_reference.empty());
    }

    // The bytes as audio, read back through a file of their own.
    AudioData Decode(const std::string& bytes)
    {
        std::filesystem::create_directory(Path("decoded"));
        const std::string path = Path("decoded/" + std::to_string(m_nDecoded++));
        std::ofstream(path, std::ios::binary) << bytes;
        return ReadAudio(path);
    }

    std::string m_input;
    std::vector<float> m_reference;
    std::vector<float> m_flacReference;
    int m_nDecoded = 0;
};

TEST_F(NonRegularOutputTest, FifoAndALinkToOneAreWrittenIntoAndStayAsTheyWere)
{
    ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0666), 0);
    chmod(Path("pipe.wav").c_str(), 0666);
    ASSERT_EQ(symlink("pipe.wav", Path("link.wav").c_str()), 0);
    std::filesystem::create_directory(Path("decoded"));
    const std::vector<std::string> before = Listing();

    for (const ERunAs runAs : kUsers) {
        for (const char* target : {"pipe.wav", "link.wav"}) {
            SCOPED_TRACE(std::string(target) + " " + Who(runAs));
            CFifoReader reader(Path("pipe.wav"));
            const ToolRun run = Run({"-q", "-o", target, "in.wav"}, runAs);
            const std::string bytes = reader.Finish();
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(KindOf(Path("pipe.wav")), S_IFIFO);
            EXPECT_EQ(KindOf(Path("link.wav")), S_IFLNK);
            // Nothing beside it: no temporary file was needed, none was left.
            EXPECT_EQ(Listing(), before);
            // A stream cannot be revisited: the WAV sizes say "unknown".
            ASSERT_GT(bytes.size(), 44u);
            EXPECT_EQ(Le32(bytes, 40), 0x7FFFF000u);
            EXPECT_TRUE(Decode(bytes).samples == m_reference);
        }
    }
}

struct StreamCase {
    const char* what;
    std::vector<std::string> args;
    bool pipe;   // standard output a pipe, else a file
    int format;  // libsndfile major format expected
};

// Root could replace /dev/stdout or /dev/null if the tool got it wrong, and
// that would break the machine; only an ordinary user is given them, while
// root writes through links and devices in the scratch folder (and
// /dev/fd/1, which lies in /proc where nothing can be renamed).
std::string StdoutLinkFor(ERunAs runAs)
{
    return runAs == ERunAs::Caller ? "stdout-link" : "/dev/stdout";
}

TEST_F(NonRegularOutputTest, StandardOutputCarriesTheAudioAndLinksToItStayLinks)
{
    ASSERT_EQ(symlink("/proc/self/fd/1", Path("stdout-link").c_str()), 0);
    for (const ERunAs runAs : kUsers) {
        const std::string link = StdoutLinkFor(runAs);
        const StreamCase cases[] = {
            {"- into a pipe", {"-o", "-"}, true, SF_FORMAT_WAV},
            {"- into a file", {"-o", "-"}, false, SF_FORMAT_WAV},
            {"a link to it into a pipe", {"-o", link}, true, SF_FORMAT_WAV},
            {"a link to it into a file", {"-o", link}, false, SF_FORMAT_WAV},
            {"/dev/fd/1 into a pipe", {"-o", "/dev/fd/1"}, true, SF_FORMAT_WAV},
            {"-t flac into a pipe", {"-t", "flac", "-o", "-"}, true, SF_FORMAT_FLAC},
            {"-t au into a pipe", {"-o", "-", "--type=au"}, true, SF_FORMAT_AU},
        };
        for (const StreamCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + Who(runAs));
            std::vector<std::string> args = {"-q"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back("in.wav");
            const ToolRun run = RunTool(args, m_dir, runAs, ToolIo{std::nullopt, c.pipe});
            EXPECT_EQ(run.code, 0) << run.err;
            const AudioData audio = Decode(run.out);
            EXPECT_EQ(audio.info.format & SF_FORMAT_TYPEMASK, c.format);
            EXPECT_TRUE(audio.samples ==
                        (c.format == SF_FORMAT_FLAC ? m_flacReference : m_reference));
            EXPECT_EQ(KindOf(link[0] == '/' ? link : Path(link)), S_IFLNK);
        }
    }
}

TEST_F(NonRegularOutputTest, AudioIsNotWrittenToATerminal)
{
    const ToolRun run = RunToolOnTerminal({"-o", "-", "in.wav"}, m_dir, true);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("cadenz: -o -: standard output is a terminal"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("RIFF"), std::string::npos);
}

TEST_F(NonRegularOutputTest, DevicesAreWrittenIntoAndTypesThatCannotStreamAreNamed)
{
    // The null device, made in the scratch folder for root.
    const bool made = mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const ERunAs runAs : kUsers) {
        SCOPED_TRACE(Who(runAs));
        const std::string device = runAs == ERunAs::Caller && made ? Path("null") : "/dev/null";
        if (runAs == ERunAs::Caller && !made && geteuid() == 0)
            continue;
        const ToolRun null = Run({"-q", "-o", device, "in.wav"}, runAs);
        EXPECT_EQ(null.code, 0) << null.err;
        EXPECT_EQ(KindOf(device), S_IFCHR);

        const ToolRun aiff =
            RunTool({"-t", "aiff", "-o", "-", "in.wav"}, m_dir, runAs, ToolIo{std::nullopt, true});
        EXPECT_EQ(aiff.code, 2) << aiff.err;
        EXPECT_NE(aiff.err.find("cadenz: standard output: cannot write a .aiff file to a stream"),
                  std::string::npos)
            << aiff.err;
    }
}

}  // namespace
