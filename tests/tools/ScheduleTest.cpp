// A batch fits the cores its run may use (its affinity mask, as taskset
// sets it), not the machine's: at -j's default one file per allowed core,
// and a file's stream has threads of its own only with cores to spare.
// Each input is a FIFO the test holds open with a little audio in it, so
// every file the tool has begun waits there for the rest, for as long as
// the test looks.
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "ToolFixture.h"
#include "support/WaitUntil.h"

namespace {

class CHeldFifo {
public:
    CHeldFifo(const std::string& path, const std::string& bytes)
    {
        if (::mkfifo(path.c_str(), 0600) != 0)
            return;
        // Read and write: the open does not wait for a reader, and the tool
        // never sees the end of its input while the test holds it.
        m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (m_fd >= 0 && ::write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~CHeldFifo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CHeldFifo(const CHeldFifo&) = delete;
    CHeldFifo& operator=(const CHeldFifo&) = delete;

    bool Ready() const { return m_fd >= 0; }
    // Everything written has been read: the tool has begun this file.
    bool Drained() const
    {
        int left = -1;
        return ::ioctl(m_fd, FIONREAD, &left) == 0 && left == 0;
    }

private:
    int m_fd = -1;
};

// The first `count` CPUs this test may run on, as taskset's list; empty
// when it has fewer.
std::string AllowedCpus(int count)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return "";
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
        if (!CPU_ISSET(cpu, &set))
            continue;
        list += (list.empty() ? "" : ",") + std::to_string(cpu);
        --count;
    }
    return count == 0 ? list : "";
}

struct Started {
    std::size_t begun = 0;    // files the tool is at
    std::size_t threads = 0;  // its threads then
};

using ScheduleTest = ToolTest;

TEST_F(ScheduleTest, ABatchRunsOneFilePerAllowedCore)
{
    const std::string data = MinuteHeader() + Pcm16(PulseTrain(120.0, 0.1, 44100, 2));
    std::filesystem::create_directory(Path("beats"));
    int run = 0;
    // Runs `files` FIFOs at `cores` with `extra` arguments, until `jobs`
    // files have been begun.
    const auto start = [&](int cores, int files, std::size_t jobs,
                           const std::vector<std::string>& extra) -> std::optional<Started> {
        const std::string cpus = AllowedCpus(cores);
        if (cpus.empty())
            return std::nullopt;
        std::vector<std::unique_ptr<CHeldFifo>> fifos;
        std::vector<std::string> argv = {"taskset", "-c", cpus, ToolProgram(), "-q", "--no-audio",
                                         "--beats", "beats/"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        for (int i = 0; i < files; ++i) {
            const std::string name = "run" + std::to_string(run) + "-" + std::to_string(i) + ".wav";
            fifos.push_back(std::make_unique<CHeldFifo>(Path(name), data));
            EXPECT_TRUE(fifos.back()->Ready()) << name;
            argv.push_back(name);
        }
        ++run;
        CToolProcess tool(CToolProcess::Program{argv}, m_dir);
        Started seen;
        const auto begun = [&] {
            std::size_t n = 0;
            for (const auto& fifo : fifos)
                n += fifo->Drained() ? 1 : 0;
            return n;
        };
        EXPECT_TRUE(cadenz::test::WaitUntil([&] { return begun() >= jobs; }))
            << cadenz::test::NeverHappened("the tool to begin " + std::to_string(jobs) + " files");
        seen.threads = tool.Threads();
        seen.begun = begun();
        return seen;
    };

    if (AllowedCpus(3).empty())
        GTEST_SKIP() << "this test runs on fewer than 3 cores";
    // One file on one core: the calling thread does the job itself, its
    // stream's stages inline, on no thread of their own. One file on two
    // cores: the same, with its stream's threads.
    const std::optional<Started> alone = start(1, 1, 1, {});
    const std::optional<Started> single = start(2, 1, 1, {});
    ASSERT_TRUE(alone && single);
    const std::size_t own = alone->threads;
    ASSERT_GE(own, 1u);
    ASSERT_GT(single->threads, own + 2) << "the stream's threads";
    const std::size_t stream = single->threads - own;

    // More files than one: the calling thread waits for a thread per file
    // at once. With a core for each file at once, or fewer, that thread
    // runs the stream inline; only with cores to spare has the stream
    // threads of its own.
    struct Case {
        const char* what;
        int cores;
        int files;
        std::vector<std::string> extra;
        std::size_t jobs;
        bool streamThreads;
    };
    const Case cases[] = {
        {"one core: one file at a time", 1, 3, {}, 1, false},
        {"-j over the default", 1, 4, {"-j", "2"}, 2, false},
        {"two cores, two files", 2, 2, {}, 2, false},
        {"two cores, four files: two at a time", 2, 4, {}, 2, false},
        {"two cores, three files at once", 2, 3, {"-j", "3"}, 3, false},
        {"three cores, two files", 3, 2, {}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Started> seen = start(c.cores, c.files, c.jobs, c.extra);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->begun, c.jobs);
        const std::size_t perJob = c.jobs == 1 ? 0 : 1;
        EXPECT_EQ(seen->threads, own + c.jobs * (perJob + (c.streamThreads ? stream : 0)));
    }
}

}  // namespace
