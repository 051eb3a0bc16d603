/*
 * Allocates, copies and releases settings records and fills in the plug-in's description. Records
 * come from malloc, so they must end in FreeSettingsRecord and never in delete.
 */
#include "plugin/SettingsRecord.h"

#include <cstdlib>
#include <cstring>

#include "core/Layout.h"
#include "plugin/StreamFrame.h"

namespace {
const CadenzChar kName[] = {'C', 'a', 'd', 'e', 'n', 'z', 0};
const CadenzChar kVendor[] = {'Q', 'u', 'o', 'r', 'v', 'e', 'l', ' ',
                              'C', 'o', 'r', 'p', '.', 0};
}  // namespace

CadenzSettings* AllocateSettings()
{
    void* memory = std::malloc(sizeof(CadenzSettings));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(CadenzSettings));
    return static_cast<CadenzSettings*>(memory);
}

CadenzSettings* CopySettingsRecord(const CadenzSettings& source)
{
    CadenzSettings* copy = AllocateSettings();
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, &source, sizeof(CadenzSettings));
    // The effect belongs to the source record; sharing it would have both records delete the same
    // object.
    copy->Effect = nullptr;
    return copy;
}

void FreeSettingsRecord(CadenzSettings* settings)
{
    // The stream must end first, because the effect's only pointer lives in the record being
    // freed.
    if (settings->Effect != nullptr)
        CloseStreamEffect(*settings);
    std::free(settings);
}

void FillPlugInInfo(CadenzPlugInInfo& info)
{
    info.dwReserved = 0;
    // The texts are static arrays, so these pointers outlive the call.
    info.pszName = kName;
    info.pszVendor = kVendor;
    info.dwVersion = 0x50000;
    info.dwKind = 2;
}
