#include "tools/cadenz/run/StreamInline.h"

#include <memory>
#include <vector>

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
    std::vector<float> block(static_cast<std::size_t>(kToolBlockFrames) * channels);
    std::unique_ptr<COverviewFeed> feed;
    if (overview != nullptr)
        feed = std::make_unique<COverviewFeed>(*overview, channels, kToolBlockFrames);
    for (;;) {
        const auto got = static_cast<int32_t>(input.Read(block.data(), kToolBlockFrames));
        if (feed)
            feed->Add(block.data(), got);
        output.Dry(block.data(), got);
        stages.Push(block.data(), got);
        if (got < kToolBlockFrames)
            break;
    }
    stages.Finish();
    return written;
}
