// The host's transport as time:Position tells it: the plug-in restarts its
// analysis when the transport stops or jumps (a locate, a loop's return),
// so that no beat predicted before carries over to music elsewhere.
#pragma once

#include <lv2/atom/atom.h>

#include <cstdint>

#include "lv2/Uris.h"

namespace cadenz::lv2 {

class CTransport {
public:
    // At activation: nothing known of the transport yet.
    void Reset();
    // An event of the control port; true when it is a position that breaks
    // with the one before (a stop, or a frame other than the one expected).
    bool Position(const CUris& uris, const LV2_Atom& body);
    // After each run: where a rolling transport is expected next.
    void Advance(uint32_t frames);

private:
    bool m_bKnown = false;
    double m_dSpeed = 0.0;
    int64_t m_nExpected = 0;
};

}  // namespace cadenz::lv2
