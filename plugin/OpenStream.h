// Starts a stream on a settings record: the code path of the OpenStream
// export, shared with the command-line tool.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"

// Creates and configures the record's CCadenzEffect and loads its click.
// Returns 0. Out of memory, or at a rate whose analysis would take more than
// CCadenzEffect::kMaxAnalysisBytes, it throws std::bad_alloc and the record
// keeps no effect.
int32_t OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format);
