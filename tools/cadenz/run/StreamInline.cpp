/*
 * Runs the read, effect and write of one stream in a single loop, with the stages calling back to
 * write whatever mix is ready. Finish must run before the count is returned, since it can still
 * write.
 */
#include "tools/cadenz/run/StreamInline.h"

#include <algorithm>
#include <memory>

#include "engine/InlineEffect.h"
#include "tools/cadenz/run/OverviewFeed.h"
#include "tools/cadenz/run/StreamDriver.h"

int64_t RunInline(CAudioReader& input, CAudioSink& output, CCadenzEffect& effect, CWaveOverview* overview,
                  const std::function<void(int64_t)>& progress)
{
    const int channels = input.Format().channels;
    int64_t written = 0;
    CInlineEffect stages(effect, channels, [&](const float* samples, int32_t frames) {
        output.Write(samples, frames);
        written += frames;
        if (progress)
            progress(written);
    });
    std::unique_ptr<COverviewFeed> feed;
    if (overview != nullptr)
        feed = std::make_unique<COverviewFeed>(*overview, channels, kToolBlockFrames);
    for (;;) {
        // Decoded straight into the place the stages keep it in.
        int32_t room = 0;
        float* block = stages.Space(room);
        // The overview's feed holds kToolBlockFrames frames, so a larger room is not filled at
        // once.
        const int32_t wanted = std::min(room, kToolBlockFrames);
        const auto got = static_cast<int32_t>(input.Read(block, wanted));
        if (feed)
            feed->Add(block, got);
        output.Dry(block, got);
        stages.Commit(got);
        // Compared with what was asked for, not with the block size: a full read into a small room
        // is not the end.
        if (got < wanted)
            break;
    }
    stages.Finish();
    return written;
}
