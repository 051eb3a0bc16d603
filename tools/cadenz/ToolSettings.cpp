/*
 * Loads, overrides, saves and copies the settings record for the tool, turning UTF-8 paths into
 * the absolute UTF-16 ones that the preset store takes. Records are held by a pointer whose
 * deleter hands them back to FreeSettingsRecord. Failures surface as tool errors naming the file
 * or option, or as bad_alloc when no record comes back.
 */
#include "tools/cadenz/ToolSettings.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/SettingsSchema.h"
#include "plugin/PresetRecord.h"
#include "plugin/SettingsRecord.h"
#include "tools/cadenz/ToolError.h"
#include "core/Utf16Text.h"

namespace {

// The store resolves relative paths on its own terms; hand it the real one.
std::u16string AbsolutePath(const std::string& path)
{
    return Utf8ToUtf16(std::filesystem::absolute(path).lexically_normal().string());
}

std::string ClickFileOf(const CadenzSettings& settings)
{
    return Utf16ToUtf8(ClickFileNameOf(settings));
}

// Opening the file with libsndfile and closing it again finds a missing or undecodable click
// before any stream starts.
void CheckClickFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw FileError(path, std::string("cannot read the click file: ") + sf_strerror(nullptr));
    sf_close(file);
}


}  // namespace

void SettingsRecordDeleter::operator()(CadenzSettings* settings) const
{
    FreeSettingsRecord(settings);
}

SettingsRecordPtr LoadToolSettings(const std::optional<PresetLocation>& preset)
{
    CadenzSettings* record = nullptr;
    if (preset) {
        // Opened only to see that the file can be read, so that the error can name it and give the
        // system's reason.
        std::ifstream probe(preset->file);
        if (!probe)
            throw FileError(preset->file,
                            std::string("cannot read the preset file: ") + std::strerror(errno));
        const std::u16string path = AbsolutePath(preset->file);
        const std::u16string section = Utf8ToUtf16(preset->section);
        record = LoadPresetRecord(path.c_str(), section.c_str(), nullptr);
    } else {
        record = LoadPresetRecord(nullptr, nullptr, nullptr);
    }
    if (record == nullptr)
        throw std::bad_alloc();
    // Owned from here on, so the record is freed if the click file check below throws.
    SettingsRecordPtr settings(record);
    // Mode 0 plays a built-in sound and needs no file; the check covers only a click file that a
    // preset brought in.
    if (settings->Mode != 0 && preset)
        CheckClickFile(ClickFileOf(*settings));
    return settings;
}

void ApplyOverrides(CadenzSettings& settings, const SettingOverrides& overrides)
{
    if (overrides.quality)
        settings.Quality = *overrides.quality;
    if (overrides.volume)
        settings.ClickVolume = *overrides.volume;
    if (overrides.freqModulation)
        settings.FreqModulation = *overrides.freqModulation ? 1 : 0;
    // A sound and a click file each set Mode as well, otherwise the choice loaded from the preset
    // would stay in force. The click file is applied last and wins if both are given.
    if (overrides.sound) {
        settings.Mode = 0;
        settings.PresetUse = *overrides.sound;
    }
    if (overrides.clickFile) {
        // Both checks come before the assignments, so a refused click file leaves the record's
        // file name and Mode alone.
        CheckClickFile(*overrides.clickFile);
        const std::u16string path = AbsolutePath(*overrides.clickFile);
        // The length is counted in UTF-16 units of the absolute path, so a short relative name can
        // still be too long.
        if (path.size() > kFileNameUnits)
            throw UsageError("--click-file " + *overrides.clickFile + ": the path is longer than " +
                             std::to_string(kFileNameUnits) + " characters");
        SetClickFileName(settings, path);
        settings.Mode = 1;
    }
}

void SaveToolPreset(const PresetLocation& preset, const CadenzSettings& settings)
{
    const std::u16string path = AbsolutePath(preset.file);
    const std::u16string section = Utf8ToUtf16(preset.section);
    if (SavePresetRecord(path.c_str(), section.c_str(), nullptr, settings) == 0)
        throw FileError(preset.file, "cannot save the preset");
    // The profile writer reports no failure of its own: read the preset back.
    SettingsRecordPtr saved(LoadPresetRecord(path.c_str(), section.c_str(), nullptr));
    if (saved == nullptr)
        throw std::bad_alloc();
    // Fractions travel as steps of 1/32767, so a loaded value lies within
    // one step of the saved one.
    if (!SamePersistedFields(*saved, settings, 1.0 / kFractionScale))
        throw FileError(preset.file, "the preset could not be written (is the folder writable?)");
}

// Gives the caller a record of its own to change or free. The callback and its data are cleared,
// so the copy does not call back into whoever set up the original.
SettingsRecordPtr CopyToolSettings(const CadenzSettings& settings)
{
    CadenzSettings* copy = CopySettingsRecord(settings);
    if (copy == nullptr)
        throw std::bad_alloc();
    copy->StreamCallBack = nullptr;
    copy->StreamCallBackData = 0;
    return SettingsRecordPtr(copy);
}
