// An output that is to replace a file of a MiB or more drops that file's
// cached pages while it is made (the rename that replaces it is then
// quick), and leaves the file's bytes as they were whether or not the
// output is ever put in place.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/output/ReplacedFile.h"
#include "tools/cadenz/output/TempFiles.h"

namespace {

namespace fs = std::filesystem;

// Pages of the file in the page cache.
std::size_t CachedPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return 0;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    std::size_t count = 0;
    if (::mincore(map, size, resident.data()) == 0)
        for (const unsigned char r : resident)
            count += r & 1;
    ::munmap(map, size);
    return count;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplacedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = (fs::temp_directory_path() / ("cadenz-replaced-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_dir);
        struct statfs info {};
        if (::statfs(m_dir.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC)
            GTEST_SKIP() << "tmpfs keeps every page of its files in memory";
        // Four MiB written and flushed: clean pages in the cache.
        m_old = m_dir + "/old.wav";
        std::string text(std::size_t{4} << 20, '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>(i * 131 % 251);
        const int fd = ::open(m_old.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
        m_bytes = text;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string m_dir;
    std::string m_old;
    std::string m_bytes;
};

TEST_F(ReplacedFileTest, TheFileToReplaceLeavesTheCacheAndKeepsItsBytes)
{
    const std::size_t before = CachedPages(m_old);
    ASSERT_GT(before, 0u) << "nothing of the file was cached to begin with";
    CTempFiles temps;
    {
        const OutputTarget target = ClassifyOutput(m_old);
        ASSERT_EQ(target.kind, EOutputKind::ExistingFile);
        COutputFile output(target, temps);
        const std::string audio = "not put in place";
        ASSERT_TRUE(output.Write(audio.data(), audio.size()));
    }  // never committed: the output is dropped, and the thread waited for
    // A few pages may stay: the kernel cannot drop those still queued on
    // another CPU's list of newly added pages (up to 15 per CPU). Without
    // the drop all of them would.
    EXPECT_LE(CachedPages(m_old), before / 8);
    EXPECT_TRUE(Bytes(m_old) == m_bytes);
    EXPECT_EQ(fs::directory_iterator(m_dir)->path().filename(), "old.wav");
}

TEST_F(ReplacedFileTest, ASmallFileIsNotOpenedForSoLittle)
{
    // A beat list's worth: the rename frees it quickly anyway.
    const std::string small = m_dir + "/beats.txt";
    std::ofstream(small, std::ios::binary) << m_bytes.substr(0, 65536);
    const int fd = ::open(small.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    const std::size_t before = CachedPages(small);
    ASSERT_GT(before, 0u);
    CReplacedFile{small}.Wait();
    EXPECT_EQ(CachedPages(small), before);
}

TEST_F(ReplacedFileTest, WithNoCoreToSpareThePagesAreLeftToTheRename)
{
    const std::size_t before = CachedPages(m_old);
    ASSERT_GT(before, 0u);
    CTempFiles temps;
    {
        COutputFile output(ClassifyOutput(m_old), temps, false);
        const std::string audio = "not put in place";
        ASSERT_TRUE(output.Write(audio.data(), audio.size()));
    }
    EXPECT_EQ(CachedPages(m_old), before);
    EXPECT_TRUE(Bytes(m_old) == m_bytes);
}

TEST_F(ReplacedFileTest, AnOutputPutInPlaceReplacesTheFile)
{
    for (const bool spareCore : {true, false}) {
        CTempFiles temps;
        COutputFile output(ClassifyOutput(m_old), temps, spareCore);
        const std::string audio = spareCore ? "the new output" : "the newer output";
        ASSERT_TRUE(output.Write(audio.data(), audio.size()));
        output.Commit();
        EXPECT_EQ(Bytes(m_old), audio) << "spare core: " << spareCore;
    }
}

TEST_F(ReplacedFileTest, NothingThereIsNothingToDrop)
{
    // A file that went away, and a FIFO in its place: neither opened for long nor blocked on.
    CReplacedFile{m_dir + "/missing.wav"}.Wait();
    const std::string fifo = m_dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CReplacedFile dropped(fifo);
    dropped.Wait();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
