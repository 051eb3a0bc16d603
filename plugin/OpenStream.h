// Starts a stream on a settings record: the code path of the OpenStream
// export, shared with the command-line tool.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"

class CBeatObserver;

// What OpenStreamOn did; the values are OpenStream's results.
enum class EStreamOpen : int32_t {
    Opened = 0,    // the record has its effect, with its click
    // Out of memory, or at a sample rate whose analysis would take more than
    // CCadenzEffect::kMaxAnalysisBytes: the record has no effect.
    NoEffect = 1,
};

// Creates and configures the record's CCadenzEffect and loads its click.
// `observer`, when given, hears every beat of the stream (tools only; it
// must outlive the stream).
EStreamOpen OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format,
                         CBeatObserver* observer = nullptr);
