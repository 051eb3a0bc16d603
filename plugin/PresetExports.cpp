// The preset exports: thin C wrappers over the preset records, each behind
// the guard. A load that fails, out of memory or otherwise, leaves no record.
#include "cadenz/cadenz.h"
#include "plugin/GuardedExport.h"
#include "plugin/PresetRecord.h"
#include "presets/enXml.h"

extern "C" {

CADENZ_EXPORT int32_t CADENZ_CALL Initialize(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings** settings)
{
    *settings = nullptr;
    // A root key takes precedence over a profile path. With neither, there is no store to read and
    // the result is a record of defaults, not a failure.
    return GuardedExport(0, [&] {
        *settings = LoadPresetRecord(profilePath, section, rootKey);
        return *settings != nullptr ? 1 : 0;
    });
}

// Needs no guard of its own, because Initialize already runs behind one and clears the result
// pointer.
CADENZ_EXPORT int32_t CADENZ_CALL LoadPreset(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings** settings)
{
    return Initialize(profilePath, section, rootKey, settings);
}

// The node must really point to an enXml, since the cast checks nothing. A null node selects no
// store and gives a record of defaults.
CADENZ_EXPORT int32_t CADENZ_CALL InitializeXml(CadenzXmlNode* node, CadenzSettings** settings)
{
    *settings = nullptr;
    return GuardedExport(0, [&] {
        *settings = LoadPresetRecordXml(reinterpret_cast<enXml*>(node));
        return *settings != nullptr ? 1 : 0;
    });
}

CADENZ_EXPORT int32_t CADENZ_CALL SavePreset(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings* settings)
{
    // The result is 0 when the store reports failure or an exception is caught; with neither root
    // key nor profile path, nothing is written and it is 1.
    return GuardedExport(0, [&] {
        return SavePresetRecord(profilePath, section, rootKey, *settings);
    });
}

CADENZ_EXPORT int32_t CADENZ_CALL SavePresetXml(CadenzXmlNode* node, CadenzSettings* settings)
{
    return GuardedExport(0, [&] {
        return SavePresetRecordXml(reinterpret_cast<enXml*>(node), *settings);
    });
}

}  // extern "C"
