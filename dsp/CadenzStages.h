// The stage objects of the click effect, in the order a frame passes them:
// the stream clock, the mono mix and band splitter, one analyser per band,
// the cycle scorer with the beat list, and the click voice. CCadenzEffect
// runs them on the caller's thread; a schedule of its own (engine/) may run
// the same objects on threads of its own, each object on one thread at a
// time, as their headers allow.
#pragma once

#include <array>

#include "dsp/BandAnalyser.h"
#include "dsp/BandSplitter.h"
#include "dsp/BeatObserver.h"
#include "dsp/ClickVoice.h"
#include "dsp/CycleScorer.h"
#include "dsp/StreamClock.h"

struct CCadenzStages {
    static constexpr int kBands = CBandSplitter::kBands;
    static_assert(CCycleScorer::kBands == kBands);

    CStreamClock m_Clock;
    CBandSplitter m_Split;
    std::array<CBandAnalyser, kBands> m_Bands;
    CCycleScorer m_Cycle;
    CClickVoice m_Voice;
    // Hears each beat on the thread of the beat list.
    CBeatObserver* m_pBeatObserver = nullptr;
};
