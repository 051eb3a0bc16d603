// Numbers of the module's own resources, shared by the .rc scripts and the
// code (plain macros, so that windres can read them too).
#pragma once

// The built-in sounds (type "VOICE") and their names share these numbers.
#define CADENZ_ID_FIRST_SOUND 31827
#define CADENZ_SOUND_COUNT 50

#define CADENZ_IDS_FILE_TOO_LONG 31877
#define CADENZ_IDS_NOT_MONO_OR_STEREO 31878
#define CADENZ_IDS_CANNOT_OPEN_CHECK 31879
#define CADENZ_IDS_FILE_EMPTY 31880
#define CADENZ_IDS_CANNOT_OPEN 31881
#define CADENZ_IDS_PATH_TOO_LONG 31882
