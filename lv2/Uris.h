// The URIDs the plug-in reads and writes, mapped once at instantiation.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "lv2/PortTable.h"

namespace cadenz::lv2 {

// The numbers are handed out by the host at run time, so they may differ between hosts and must
// not be saved in place of the URIs. Zero is never a valid URID in LV2, so a field still at zero
// has not been mapped.
struct CUris {
    LV2_URID atomPath = 0;
    LV2_URID atomUrid = 0;
    LV2_URID atomObject = 0;
    LV2_URID midiEvent = 0;
    LV2_URID patchSet = 0;
    LV2_URID patchGet = 0;
    LV2_URID patchProperty = 0;
    LV2_URID patchValue = 0;
    LV2_URID atomString = 0;
    // atom:Blank is the deprecated type for an object atom; current LV2 uses atom:Object for the
    // same layout, so the two ids differ although their bodies read alike.
    LV2_URID atomBlank = 0;
    LV2_URID atomLong = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeFrame = 0;
    LV2_URID timeSpeed = 0;
    LV2_URID atomInt = 0;
    LV2_URID clickFile = 0;
    LV2_URID clickProblem = 0;
    LV2_URID stateFormat = 0;
    LV2_URID logError = 0;
    LV2_URID logNote = 0;
    LV2_URID logTrace = 0;

    void Map(const LV2_URID_Map& map)
    {
        // The host's handle must go back with each call. Mapping need not be real-time safe, so
        // the ids are fetched ahead and only compared as integers later.
        auto id = [&](const char* uri) { return map.map(map.handle, uri); };
        atomPath = id(LV2_ATOM__Path);
        atomUrid = id(LV2_ATOM__URID);
        atomObject = id(LV2_ATOM__Object);
        midiEvent = id(LV2_MIDI__MidiEvent);
        patchSet = id(LV2_PATCH__Set);
        patchGet = id(LV2_PATCH__Get);
        patchProperty = id(LV2_PATCH__property);
        patchValue = id(LV2_PATCH__value);
        atomString = id(LV2_ATOM__String);
        atomBlank = id(LV2_ATOM__Blank);
        atomLong = id(LV2_ATOM__Long);
        atomFloat = id(LV2_ATOM__Float);
        atomDouble = id(LV2_ATOM__Double);
        timePosition = id(LV2_TIME__Position);
        timeFrame = id(LV2_TIME__frame);
        timeSpeed = id(LV2_TIME__speed);
        atomInt = id(LV2_ATOM__Int);
        clickFile = id(kClickFileUri);
        clickProblem = id(kClickProblemUri);
        stateFormat = id(kStateFormatUri);
        logError = id(LV2_LOG__Error);
        logNote = id(LV2_LOG__Note);
        logTrace = id(LV2_LOG__Trace);
    }
};

}  // namespace cadenz::lv2
