/*
 * Runs a whole signal through the core in one call and returns as many frames as it was given.
 * RunCore fills the settings, opens the stream with Feed::Fill as its source, pulls blocks until a
 * short one arrives, then closes the stream. The input is pulled by the callback while blocks are
 * being processed, not pushed by the loop. The signal needs at least one channel, since the first
 * one gives the length.
 */
#include "CoreStream.h"

#include <algorithm>

#include "core/SettingsSchema.h"
#include "core/Utf16Text.h"
#include "plugin/OpenStream.h"
#include "plugin/StreamFrame.h"

namespace cadenz::test {

namespace {

constexpr int32_t kToolBlock = 16384;  // the tool's block, one piece of the frame

struct Feed {
    const Channels* in;
    std::size_t at = 0;

    // On entry m_nFrames is the room in the buffer, on return the frames written. With 20000
    // frames and requests of 16384, the calls give 16384, then 3616, then 0.
    static int32_t CADENZ_CALL Fill(uintptr_t data, CadenzBufferDescriptor* buffer)
    {
        auto* feed = reinterpret_cast<Feed*>(data);
        const std::size_t frames = (*feed->in)[0].size();
        const auto n = static_cast<int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(buffer->m_nFrames), frames - feed->at));
        for (std::size_t c = 0; c < feed->in->size(); ++c)
            std::copy_n((*feed->in)[c].data() + feed->at, n, buffer->m_Channels.first[c]);
        feed->at += static_cast<std::size_t>(n);
        buffer->m_nFrames = n;
        return n;
    }
};

}  // namespace

Channels RunCore(const Channels& in, uint32_t rate, const CoreSettings& s)
{
    CadenzSettings settings{};
    settings.Quality = s.quality;
    settings.ClickVolume = s.volume;
    settings.FreqModulation = s.modulation;
    settings.PresetUse = s.sound;
    settings.Preset = s.sound;
    if (!s.clickFile.empty()) {
        settings.Mode = 1;
        SetClickFileName(settings, Utf8ToUtf16(s.clickFile));
    }
    // The settings hold the address of this local, so it has to live until the stream is closed.
    Feed feed{&in};
    settings.StreamCallBack = &Feed::Fill;
    settings.StreamCallBackData = reinterpret_cast<uintptr_t>(&feed);
    const CadenzStreamInfo format{3, static_cast<uint16_t>(in.size()), rate};
    OpenStreamOn(settings, format);

    Channels out(in.size(), std::vector<float>(in[0].size()));
    std::vector<std::vector<float>> arrays(in.size(), std::vector<float>(kToolBlock));
    CBufferDescriptor block;
    // The block keeps bare pointers into arrays, which must not be resized while the loop runs.
    for (auto& array : arrays)
        block.m_Channels.PushBack(array.data());
    for (std::size_t done = 0;;) {
        // Set on each pass so that every request is for a full block.
        block.m_nFrames = kToolBlock;
        const int32_t got = ProcessStreamBlock(block, settings);
        for (std::size_t c = 0; c < in.size(); ++c)
            std::copy_n(arrays[c].data(), got, out[c].data() + done);
        done += static_cast<std::size_t>(got);
        // Only a short block ends the loop: 32768 frames come as two full blocks and a third of 0.
        if (got < kToolBlock)
            break;
    }
    CloseStreamEffect(settings);
    return out;
}

}  // namespace cadenz::test
