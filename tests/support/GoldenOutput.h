// A golden output kept as a fingerprint small enough for the tree: the
// frames on which its beats started, and a hash of every block of
// kGoldenBlock frames of each channel. Against it a run says where it first
// differs (the beat, the channel, the frames), not only that two digests
// differ. The files are tests/fixtures/golden/NAME.txt; a run that differs
// writes its own into the build tree (golden-new-NAME.txt), to be copied
// over the old one when the change is meant.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace cadenz::test {

// Frames per hashed block, unless a test asks for longer ones: a
// difference is placed to within these.
inline constexpr std::size_t kGoldenBlock = 256;

struct GoldenOutput {
    std::size_t frames = 0;
    std::size_t block = kGoldenBlock;
    std::vector<int64_t> beats;                 // frame on which each beat's click started
    std::vector<std::vector<uint32_t>> blocks;  // per channel, per block: FNV-1a of the bits
};

inline GoldenOutput Fingerprint(const std::vector<std::vector<float>>& channels,
                                const std::vector<int64_t>& beats,
                                std::size_t block = kGoldenBlock)
{
    GoldenOutput g;
    g.frames = channels.empty() ? 0 : channels[0].size();
    g.block = block;
    g.beats = beats;
    for (const auto& channel : channels) {
        std::vector<uint32_t>& hashes = g.blocks.emplace_back();
        for (std::size_t first = 0; first < channel.size(); first += block) {
            uint32_t h = 2166136261u;
            const std::size_t end = std::min(channel.size(), first + block);
            for (std::size_t i = first; i < end; ++i) {
                uint32_t bits;
                std::memcpy(&bits, &channel[i], sizeof bits);
                for (int b = 0; b < 4; ++b) {
                    h ^= (bits >> (8 * b)) & 0xffu;
                    h *= 16777619u;
                }
            }
            hashes.push_back(h);
        }
    }
    return g;
}

inline std::string ToText(const GoldenOutput& g)
{
    std::ostringstream out;
    out << "frames " << g.frames << " channels " << g.blocks.size() << " block " << g.block
        << "\nbeats";
    for (int64_t beat : g.beats)
        out << ' ' << beat;
    out << std::hex << std::setfill('0');
    for (const auto& hashes : g.blocks) {
        out << "\n";
        for (std::size_t i = 0; i < hashes.size(); ++i)
            out << (i == 0 ? "" : " ") << std::setw(8) << hashes[i];
    }
    out << "\n";
    return out.str();
}

// False when the text is not a fingerprint.
inline bool FromText(const std::string& text, GoldenOutput& g)
{
    std::istringstream in(text);
    std::string word;
    std::size_t channels = 0;
    if (!(in >> word >> g.frames) || word != "frames" || !(in >> word >> channels) ||
        word != "channels" || !(in >> word >> g.block) || word != "block" || g.block == 0)
        return false;
    std::string line;
    std::getline(in, line);
    if (!std::getline(in, line) || line.rfind("beats", 0) != 0)
        return false;
    std::istringstream beats(line.substr(5));
    for (int64_t beat; beats >> beat;)
        g.beats.push_back(beat);
    const std::size_t count = (g.frames + g.block - 1) / g.block;
    g.blocks.assign(channels, {});
    for (auto& hashes : g.blocks) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!(in >> word))
                return false;
            hashes.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
        }
    }
    return true;
}

// "" when the two are the same; otherwise where `got` first departs from
// `want`: the first beat that moved, came or went, and the first block of
// frames whose bits changed, with the beat whose click sounds there.
inline std::string FirstDifference(const GoldenOutput& want, const GoldenOutput& got)
{
    std::ostringstream out;
    if (want.frames != got.frames || want.blocks.size() != got.blocks.size() ||
        want.block != got.block)
        return "the output has " + std::to_string(got.frames) + " frames of " +
               std::to_string(got.blocks.size()) + " channels in blocks of " +
               std::to_string(got.block) + "; the golden one " + std::to_string(want.frames) +
               " of " + std::to_string(want.blocks.size()) + " in blocks of " +
               std::to_string(want.block);
    const std::size_t common = std::min(want.beats.size(), got.beats.size());
    std::size_t k = 0;
    while (k < common && want.beats[k] == got.beats[k])
        ++k;
    if (k < common)
        out << "beat " << k << " started on frame " << got.beats[k] << ", in the golden output on "
            << want.beats[k] << "; ";
    else if (want.beats.size() != got.beats.size())
        out << got.beats.size() << " beats, the golden output " << want.beats.size()
            << " (the first " << common << " the same); ";

    std::size_t firstBlock = SIZE_MAX, channel = 0;
    for (std::size_t c = 0; c < want.blocks.size(); ++c)
        for (std::size_t b = 0; b < want.blocks[c].size() && b < firstBlock; ++b)
            if (want.blocks[c][b] != got.blocks[c][b]) {
                firstBlock = b;
                channel = c;
            }
    if (firstBlock == SIZE_MAX)
        return out.str().empty() ? "" : out.str() + "the samples are the same";
    const auto block = static_cast<int64_t>(want.block);
    const auto from = static_cast<int64_t>(firstBlock) * block;
    out << "the samples first differ in channel " << channel << ", frames " << from << " to "
        << std::min<int64_t>(from + block, static_cast<int64_t>(got.frames)) - 1;
    std::size_t sounding = 0;
    while (sounding < want.beats.size() && want.beats[sounding] < from + block)
        ++sounding;
    if (sounding == 0)
        out << ", before the first beat";
    else
        out << ", in or after the click of golden beat " << sounding - 1 << " (started on frame "
            << want.beats[sounding - 1] << ")";
    return out.str();
}

// The whole file, or nothing when it cannot be read. C streams: the
// mingw build's file streams cannot be used in every test program.
inline bool ReadGoldenFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return true;
}

// Compares `got` with the fixture NAME; on a difference writes `got` into
// the build tree and returns where it differs.
inline std::string CompareWithGolden(const std::string& name, const GoldenOutput& got)
{
    const std::string path = std::string(CADENZ_SOURCE_DIR) + "/tests/fixtures/golden/" + name + ".txt";
    std::string text;
    GoldenOutput want;
    std::string difference;
    if (!ReadGoldenFile(path, text) || !FromText(text, want))
        difference = "no golden output in " + path;
    else
        difference = FirstDifference(want, got);
    if (difference.empty())
        return difference;
    const std::string fresh = std::string(CADENZ_BINARY_DIR) + "/golden-new-" + name + ".txt";
    if (std::FILE* file = std::fopen(fresh.c_str(), "wb")) {
        const std::string written = ToText(got);
        std::fwrite(written.data(), 1, written.size(), file);
        std::fclose(file);
    }
    return difference + " (this run's fingerprint: " + fresh + ")";
}

}  // namespace cadenz::test
