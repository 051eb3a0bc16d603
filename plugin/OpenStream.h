// Starts a stream on a settings record: the code path of the OpenStream
// export. The record's translation into a processor's configuration and its
// click are shared with the command-line tool, which runs its streams on
// processors of its own.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "clicks/ClickSamples.h"
#include "dsp/CadenzProcessor.h"

class CBeatObserver;

// What OpenStreamOn did; the values are OpenStream's results.
enum class EStreamOpen : int32_t {
    Opened = 0,    // the record has its effect, with its click
    // Out of memory, or at a sample rate whose analysis would take more than
    // CCadenzEffect::kMaxAnalysisBytes: the record has no effect.
    NoEffect = 1,
};

// The record's quality (clamped into range), click volume (0 when it is not
// finite) and modulation for a stream of `format`; the click is left to
// RecordClick.
CProcessorConfig ProcessorConfigOf(const CadenzSettings& settings, const CadenzStreamInfo& format);
// The record's click at `rate`: its built-in sound, or its click file.
ClickSamples RecordClick(const CadenzSettings& settings, uint32_t rate);

// Creates and configures the record's CCadenzEffect and loads its click; a
// click file that cannot be used is shown to the user, and the stream plays
// the silent click. `observer`, when given, hears every beat of the stream
// (tests only; it must outlive the stream).
EStreamOpen OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format,
                         CBeatObserver* observer = nullptr);
