// The 50 built-in sounds as the source tree holds them: the bank table and
// each file walked chunk by chunk, independently of the module's loader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WaveFixtures.h"

namespace cadenz::test {

// A sound's display name and its length, which for these 8-bit mono files is also the byte count
// of the data chunk.
struct BankEntry {
    const char* name;
    int32_t samples;
};

// The order matters: a sound's position is also its file's number prefix and its offset from the
// first resource number, so entry 10 belongs to "10-" and 31837.
inline const BankEntry kBank[50] = {
    {"Acid bass drum", 2508}, {"Acid Bell", 32490}, {"Alone Bass", 12800},
    {"Barbarian Drums", 24017}, {"Bass Drum", 8330}, {"Beat Box", 10952},
    {"Birdy", 11818}, {"Blues Loops", 14136}, {"Bongo", 11116}, {"Cameo", 7216},
    {"Castanets", 337}, {"Claps", 5089}, {"Claw Tamtam", 6482}, {"Closed Hihat", 3063},
    {"Dog", 5863}, {"Double Rhythm", 13574}, {"Dry", 7834}, {"Echo Claps", 24427},
    {"Expanded High", 22144}, {"Flexatone", 27767}, {"Hard kick", 17589},
    {"Heartbeat", 8765}, {"High Jazz Snare", 3270}, {"High Sequence", 5937},
    {"HiHat", 4316}, {"Hiphop house", 17240}, {"Hiphoping Drums", 41344},
    {"Industrial Sounds", 13312}, {"Kick", 2047}, {"Night Rhythm", 16576},
    {"Magic Bell Flower", 109270}, {"Muted", 5147}, {"Noise HiHat", 2359},
    {"Open HiHat", 20640}, {"Ouch", 6595}, {"Pretty Drums", 39012},
    {"Pointy Drums", 22562}, {"Rhythmic Drums", 17841}, {"Ride", 36840},
    {"Rim Shot", 868}, {"Rocking Beat", 36480}, {"Scream", 70944},
    {"Shaman Drums", 47488}, {"Snare", 7478}, {"Snip", 3131},
    {"Space Synthesize", 18688}, {"Synth Noise", 8765}, {"Tech Snare", 4815},
    {"Uh-Huh", 15360}, {"Ultra Drums", 24559},
};

// Reads four bytes, lowest first: 44 AC 00 00 gives 44100. The top byte is cast before its shift
// because 128 or more would not fit a signed int. The caller ensures that at + 4 stays within b.
inline uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A sound file of the source tree, walked chunk by chunk.
struct SoundFile {
    std::vector<uint8_t> bytes;
    std::vector<std::string> chunks;  // in file order, after "WAVE"
    std::size_t dataAt = 0;           // offset of the "data" tag
    uint32_t dataSize = 0;

    explicit SoundFile(int index)
    {
        const std::filesystem::path folder = PathOf(CADENZ_SOURCE_DIR) / PathOf("resources") / PathOf("sounds");
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "%02d-", index);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Finding the prefix at position 0 means the name starts with it, "07-" for index 7.
            // Without a match bytes stays empty and the walk below does not run.
            if (AsciiOf(entry.path().filename()).rfind(prefix, 0) == 0) {
                bytes = ReadBytes(entry.path());
            }
        }
        // The first 12 bytes are "RIFF", the size and "WAVE"; a chunk needs 8 more for its tag and
        // count.
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
            const uint32_t size = U32(bytes, at + 4);
            chunks.push_back(id);
            if (id == "data" && dataSize == 0) {
                dataAt = at;
                dataSize = size;
            }
            // Chunks are padded to an even length: 337 data bytes at offset 36 put the next tag at
            // 36 + 8 + 337 + 1 = 382.
            at += 8 + size + (size & 1);
        }
    }
    uint8_t Sample(uint32_t i) const { return bytes[dataAt + 8 + i]; }
};

}  // namespace cadenz::test
