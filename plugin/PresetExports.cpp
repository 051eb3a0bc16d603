// The preset exports: thin C wrappers over the preset records. No C++
// exception leaves them; running out of memory is their failure result.
#include "cadenz/cadenz.h"
#include "plugin/PresetRecord.h"
#include "presets/enXml.h"

extern "C" {

CADENZ_EXPORT int32_t CADENZ_CALL Initialize(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings** settings)
{
    try {
        *settings = LoadPresetRecord(profilePath, section, rootKey);
    } catch (...) {
        *settings = nullptr;
    }
    return *settings != nullptr ? 1 : 0;
}

CADENZ_EXPORT int32_t CADENZ_CALL LoadPreset(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings** settings)
{
    return Initialize(profilePath, section, rootKey, settings);
}

CADENZ_EXPORT int32_t CADENZ_CALL InitializeXml(CadenzXmlNode* node, CadenzSettings** settings)
{
    try {
        *settings = LoadPresetRecordXml(reinterpret_cast<enXml*>(node));
    } catch (...) {
        *settings = nullptr;
    }
    return *settings != nullptr ? 1 : 0;
}

CADENZ_EXPORT int32_t CADENZ_CALL SavePreset(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             CadenzSettings* settings)
{
    try {
        return SavePresetRecord(profilePath, section, rootKey, *settings);
    } catch (...) {
        return 0;
    }
}

CADENZ_EXPORT int32_t CADENZ_CALL SavePresetXml(CadenzXmlNode* node, CadenzSettings* settings)
{
    try {
        return SavePresetRecordXml(reinterpret_cast<enXml*>(node), *settings);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
