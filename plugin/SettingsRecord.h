// Allocation and lifetime of settings records; these back the exports.
#pragma once

#include "cadenz/cadenz.h"

// A zero-filled record from the C run-time allocator, or null.
CadenzSettings* AllocateSettings();
// Copies every byte; the copy has no effect. Null when out of memory.
CadenzSettings* CopySettingsRecord(const CadenzSettings& source);
// Ends an open stream, then releases the record.
void FreeSettingsRecord(CadenzSettings* settings);
void FillPlugInInfo(CadenzPlugInInfo& info);
