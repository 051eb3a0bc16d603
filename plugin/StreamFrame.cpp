/*
 * Pulls audio from the host's callback and runs the record's effect over it. Blocks longer than
 * kMaxPieceFrames are cut into pieces whose channel pointers aim into the block's own memory, so
 * no samples are copied. A piece that comes up short ends the block early.
 */
#include "plugin/StreamFrame.h"

#include "core/BaseEffect.h"

namespace {

int32_t FetchAndProcess(CBufferDescriptor& buffer, CadenzSettings& settings)
{
    const int32_t supplied =
        settings.StreamCallBack(settings.StreamCallBackData, buffer.ToHost());
    // A record without an open effect passes the callback's audio on unchanged.
    if (CBaseEffect* effect = EffectOf(settings))
        effect->Process(buffer);
    // Stored after the effect has run, so the count reported is the callback's.
    buffer.m_nFramesDone = supplied;
    return supplied;
}

}  // namespace

int32_t ProcessStreamBlock(CBufferDescriptor& block, CadenzSettings& settings)
{
    if (block.m_nFrames <= kMaxPieceFrames)
        return FetchAndProcess(block, settings);

    CBufferDescriptor piece;
    piece.m_Channels.Resize(block.Channels());
    const int32_t fullPieces = block.m_nFrames / kMaxPieceFrames;
    auto aim = [&](int32_t offset, int32_t frames) {
        piece.m_nFrames = frames;
        for (std::size_t c = 0; c < block.Channels(); ++c)
            piece.m_Channels.Data()[c] = block.Channel(c) + offset;
    };

    // A block of 40000 frames gives two full pieces at offsets 0 and 16384, then a rest of 7232 at
    // 32768. If the second piece supplies 100 frames, the block ends with 16484 done.
    for (int32_t i = 0; i < fullPieces; ++i) {
        aim(i * kMaxPieceFrames, kMaxPieceFrames);
        const int32_t r = FetchAndProcess(piece, settings);
        // A negative or oversized count counts as a full piece.
        if (static_cast<uint32_t>(r) < static_cast<uint32_t>(kMaxPieceFrames)) {
            block.m_nFramesDone = i * kMaxPieceFrames + r;
            return block.m_nFramesDone;
        }
    }

    const int32_t done = fullPieces * kMaxPieceFrames;
    const int32_t rest = block.m_nFrames - done;
    if (rest == 0) {
        block.m_nFramesDone = block.m_nFrames;
        return block.m_nFramesDone;
    }
    aim(done, rest);
    const int32_t r = FetchAndProcess(piece, settings);
    block.m_nFramesDone =
        static_cast<uint32_t>(r) < static_cast<uint32_t>(rest) ? done + r : block.m_nFrames;
    return block.m_nFramesDone;
}

int32_t CloseStreamEffect(CadenzSettings& settings)
{
    delete EffectOf(settings);
    // Cleared so that a later FreeSettingsRecord does not delete the effect again.
    settings.Effect = nullptr;
    return 1;
}
