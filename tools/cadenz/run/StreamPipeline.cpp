#include "tools/cadenz/run/StreamPipeline.h"

#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/ParallelEffect.h"
#include "tools/cadenz/run/BlockQueue.h"
#include "tools/cadenz/run/OverviewFeed.h"
#include "tools/cadenz/run/StreamDriver.h"

namespace {

// Blocks between the effect and the writer: enough to ride out a slow
// write, few enough to keep a stream's memory small.
constexpr std::size_t kWrittenBlocks = 8;

}  // namespace

int64_t RunPipelined(CAudioReader& input, CAudioSink& output, CCadenzEffect& effect,
                     CWaveOverview* overview, const std::function<void(int64_t)>& progress)
{
    const int channels = input.Format().channels;
    CBlockQueue written(kWrittenBlocks);
    // The input again for the writer, when the output wants it: never full,
    // since the stages hold back the reader once they are.
    const bool keepDry = output.WantsDry();
    CBlockQueue dry(static_cast<std::size_t>(-1));
    std::optional<CParallelEffect> started;
    try {
        started.emplace(effect, channels, [&](const float* samples, int32_t frames) {
            if (!written.Push(samples, static_cast<std::size_t>(frames) * channels))
                throw std::runtime_error("the output stopped");
        });
    } catch (const std::system_error&) {
        throw CThreadsUnavailable();
    }
    CParallelEffect& stages = *started;

    // However this ends, the stages must not wait on a writer that has gone.
    struct CAbandonOnExit {
        CBlockQueue& queue;
        ~CAbandonOnExit() { queue.Abandon(); }
    } abandon{written}, abandonDry{dry};

    std::exception_ptr readError;
    const auto read = [&] {
        try {
            std::vector<float> block(static_cast<std::size_t>(kToolBlockFrames) * channels);
            std::unique_ptr<COverviewFeed> feed;
            if (overview != nullptr)
                feed = std::make_unique<COverviewFeed>(*overview, channels, kToolBlockFrames);
            for (;;) {
                const auto got = static_cast<int32_t>(input.Read(block.data(), kToolBlockFrames));
                if (feed)
                    feed->Add(block.data(), got);
                if (keepDry && !dry.Push(block.data(), static_cast<std::size_t>(got) * channels))
                    throw std::runtime_error("the output stopped");
                stages.Push(block.data(), got);
                if (got < kToolBlockFrames)
                    break;
            }
            stages.Finish();
        } catch (...) {
            readError = std::current_exception();
        }
        written.Close();
        dry.Close();
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        throw CThreadsUnavailable();  // the stages end, having seen nothing
    }

    int64_t frames = 0, dryFrames = 0;
    try {
        std::vector<float> block, input;
        while (written.Pop(block)) {
            const int64_t n = static_cast<int64_t>(block.size()) / channels;
            while (keepDry && dryFrames < frames + n && dry.Pop(input)) {
                dryFrames += static_cast<int64_t>(input.size()) / channels;
                output.Dry(input.data(), static_cast<int64_t>(input.size()) / channels);
            }
            output.Write(block.data(), n);
            frames += n;
            if (progress)
                progress(frames);
        }
    } catch (...) {
        // The stages stop at their next block; the write's error is the one to tell.
        written.Abandon();
        dry.Abandon();
        reader.join();
        throw;
    }
    reader.join();
    if (readError)
        std::rethrow_exception(readError);
    return frames;
}
