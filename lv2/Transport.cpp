/*
 * Detects stops and jumps in the host's time:Position events. Reset clears the state, Advance
 * extrapolates the expected frame from the last speed as audio is run, and Position compares the
 * next reported frame with it. Advance must therefore count the frames run between two positions,
 * or steady playback looks like a jump.
 */
#include "lv2/Transport.h"

#include <lv2/atom/util.h>

#include <cmath>

namespace cadenz::lv2 {

namespace {

bool Number(const CUris& uris, const LV2_Atom* atom, double& value)
{
    if (atom == nullptr)
        return false;
    if (atom->type == uris.atomLong)
        value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else if (atom->type == uris.atomFloat)
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == uris.atomDouble)
        value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == uris.atomInt)
        value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else
        return false;
    return std::isfinite(value);
}

}  // namespace

void CTransport::Reset()
{
    m_bKnown = false;
    m_dSpeed = 0.0;
    m_nExpected = 0;
}

bool CTransport::Position(const CUris& uris, const LV2_Atom& body)
{
    // atom:Blank is the older type for an object and has the same layout.
    if (body.type != uris.atomObject && body.type != uris.atomBlank)
        return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
    if (object->body.otype != uris.timePosition)
        return false;
    const LV2_Atom* frameAtom = nullptr;
    const LV2_Atom* speedAtom = nullptr;
    lv2_atom_object_get(object, uris.timeFrame, &frameAtom, uris.timeSpeed, &speedAtom, 0);
    double frame = 0.0;
    // A position without a speed leaves the last one in force.
    double speed = m_dSpeed;
    const bool hasFrame = Number(uris, frameAtom, frame);
    Number(uris, speedAtom, speed);
    // Read before the members below are overwritten.
    const bool wasRolling = m_bKnown && m_dSpeed != 0.0;
    const bool stopped = wasRolling && speed == 0.0;
    // The first frame reported has nothing to differ from, so it only sets the expectation.
    const bool moved = m_bKnown && hasFrame && static_cast<int64_t>(std::llround(frame)) != m_nExpected;
    m_bKnown = m_bKnown || hasFrame;
    m_dSpeed = speed;
    if (hasFrame)
        m_nExpected = static_cast<int64_t>(std::llround(frame));
    return stopped || moved;
}

void CTransport::Advance(uint32_t frames)
{
    // At speed 0.5 a run of 256 frames moves the expectation by 128.
    if (m_bKnown && m_dSpeed != 0.0)
        m_nExpected += static_cast<int64_t>(std::llround(frames * m_dSpeed));
}

}  // namespace cadenz::lv2
