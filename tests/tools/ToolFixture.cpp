/*
 * Reads and writes audio through libsndfile, synthesises test signals and raw WAV bytes, and gives
 * a test a temporary folder that is removed afterwards. MakeInput joins the pieces: PulseTrain
 * makes the samples and WriteAudio stores them under m_dir, which SetUp must have filled in first.
 * ReadAudio, WriteAudio and ParseBeatList report trouble as gtest failures and then return, so the
 * calling test keeps running.
 */
#include "ToolFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestNoise.h"

namespace fs = std::filesystem;

AudioData ReadAudio(const std::string& path)
{
    AudioData data;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &data.info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return data;
    }
    // Read to the end: a streamed header may promise any length.
    std::vector<float> block(static_cast<std::size_t>(65536) * data.info.channels);
    sf_count_t frames = 0;
    // libsndfile counts frames here, not samples, so the end of the copied range is scaled by the
    // channel count: 100 stereo frames append 200 floats.
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 65536)) > 0; frames += got)
        data.samples.insert(data.samples.end(), block.begin(), block.begin() + got * data.info.channels);
    EXPECT_EQ(sf_error(file), SF_ERR_NO_ERROR) << path;
    // A frame count of at least half of SF_COUNT_MAX is taken as "length unknown" and is not
    // compared with what was read.
    if (data.info.frames < SF_COUNT_MAX / 2) {
        EXPECT_EQ(frames, data.info.frames) << path;
    }
    // Callers get the counted length, so info.frames times the channels equals samples.size() even
    // for a streamed header.
    data.info.frames = frames;
    sf_close(file);
    return data;
}

void WriteAudio(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // The fatal assertion leaves only this function; MakeInput, for one, still returns its path
    // afterwards.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // Integer division drops an incomplete last frame: 7 stereo samples give 3 frames. The channel
    // count must not be zero.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<float> PulseTrain(double bpm, double seconds, int rate, int channels, double firstBeat)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * channels);
    const double period = 60.0 / bpm;
    cadenz::test::Noise noise(12345);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double x = 0.02 * std::sin(2 * M_PI * 220.0 * t);
        if (t >= firstBeat) {
            // Time since the latest beat. At 120 BPM the period is 0.5 s, so with firstBeat 0.5
            // the moment t = 1.2 gives fmod(0.7, 0.5) = 0.2.
            const double since = std::fmod(t - firstBeat, period);
            const double white = noise.Next();
            x += 0.35 * white * std::exp(-since / 0.012);
            // The noise falls to 1/e in 12 ms and this thump in 60 ms, so at 120 BPM both have all
            // but died away when the next beat restarts them.
            x += 0.45 * std::sin(2 * M_PI * 70.0 * since) * std::exp(-since / 0.06);
        }
        // Channels after the first are quieter, so mixed-up or swapped channels show in the
        // samples.
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>(x * (c == 0 ? 1.0 : 0.8));
    }
    return out;
}

std::vector<BeatLine> ParseBeatList(const std::string& text)
{
    std::vector<BeatLine> beats;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        BeatLine beat{};
        std::string rest;
        // Exactly two fields are accepted: "0.5 120" passes, while "0.5" fails the first test and
        // "0.5 120 x" the second.
        if (!(fields >> beat.time >> beat.tempo) || (fields >> rest)) {
            ADD_FAILURE() << "malformed beat line: " << line;
            continue;
        }
        beats.push_back(beat);
    }
    return beats;
}

void ToolTest::SetUp()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/cadenz-tools-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    // An unprivileged run of the tool must reach the files.
    chmod(m_dir.c_str(), 0755);
}

void ToolTest::TearDown()
{
    std::error_code ec;
    // A directory is visited before the iterator descends into it, so one whose permissions a test
    // took away is opened up in time, both for this walk and for remove_all.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir, ec)) {
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_dir, ec);
}

std::string ToolTest::MakeInput(const std::string& name, double seconds, double bpm)
{
    const std::string path = Path(name);
    WriteAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               PulseTrain(bpm, seconds, 44100, 2));
    return path;
}

std::vector<std::string> ToolTest::Listing(const std::string& folder) const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? m_dir : Path(folder)))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string MinuteHeader()
{
    // Appends the lowest byte first, as RIFF wants: 44100 is 0xAC44 and becomes 44 AC 00 00.
    const auto put = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const uint32_t data = 60u * 44100u * 4u;
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make 36, plus 10584000 bytes of samples.
    put(header, 36 + data, 4);
    header += "WAVEfmt ";
    put(header, 16, 4);
    put(header, 1, 2);
    put(header, 2, 2);
    put(header, 44100, 4);
    put(header, 44100 * 4, 4);
    put(header, 4, 2);
    put(header, 16, 2);
    header += "data";
    put(header, data, 4);
    return header;
}

std::string Pcm16(const std::vector<float>& samples)
{
    std::string bytes;
    for (float x : samples) {
        // Clamping comes before the cast so that the value fits 16 bits: 1.0 is held to 0.99 and
        // gives 32439, -1.0 gives -32767.
        const auto v = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 0.99f) * 32767));
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    return bytes;
}
