#include "tools/cadenz/output/OutputTarget.h"
#include "tools/cadenz/settings/ToolSettings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/SettingsSchema.h"
#include "plugin/OpenStream.h"
#include "plugin/PresetRecord.h"
#include "plugin/SettingsRecord.h"
#include "tools/cadenz/settings/ClickFileCheck.h"
#include "tools/cadenz/settings/PresetRanges.h"
#include "tools/cadenz/settings/ProfileSections.h"
#include "tools/cadenz/cli/ToolError.h"
#include "core/Utf16Text.h"

namespace {

// The store resolves relative paths on its own terms; hand it the real one.
std::u16string AbsolutePath(const std::string& path)
{
    // In a working folder deeper than PATH_MAX there is no absolute name to
    // be had; the relative one still opens.
    return Utf8ToUtf16(UsablePath(path));
}

std::string ClickFileOf(const CadenzSettings& settings)
{
    return Utf16ToUtf8(ClickFileNameOf(settings));
}

// The preset's fractions beyond the command line's ranges, but for those
// the command line replaces: a preset can be mended with its own values.
void CheckPresetRanges(const PresetLocation& preset, const CadenzSettings& record,
                       const SettingOverrides& overrides)
{
    const std::pair<const char*, bool> keys[] = {{"ClickVolume", overrides.volume.has_value()},
                                                 {"Quality", overrides.quality.has_value()}};
    std::string problems;
    for (const auto& [key, replaced] : keys) {
        if (replaced || WithinRange(key, record))
            continue;
        // The file as the user wrote it, for the message.
        const CProfileSections file = CProfileSections::Read(preset.file);
        const std::string section = file.Find(preset.section).value_or(preset.section);
        problems += (problems.empty() ? "" : "\n") + preset.file + ": [" + section + "] " + key +
                    "=" + file.Value(section, key).value_or("") + " lies outside " +
                    RangeText(*RangeOfKey(key));
    }
    if (!problems.empty())
        throw CToolError(EExit::File, problems);
}

}  // namespace

void SettingsRecordDeleter::operator()(CadenzSettings* settings) const
{
    FreeSettingsRecord(settings);
}

SettingsRecordPtr LoadToolSettings(const std::optional<PresetLocation>& preset,
                                   const SettingOverrides& overrides)
{
    CadenzSettings* record = nullptr;
    if (preset) {
        const CProfileSections file = CProfileSections::Read(preset->file);
        CheckProfileFile(file, preset->file, false);
        if (!file.Find(preset->section))
            throw FileError(preset->file, "has no section [" + preset->section + "]" +
                                              (file.Names().empty() ? std::string(" (it is empty)")
                                                                    : "; it has " + file.List()));
        const std::u16string path = AbsolutePath(preset->file);
        const std::u16string section = Utf8ToUtf16(preset->section);
        record = LoadPresetRecord(path.c_str(), section.c_str(), nullptr);
    } else {
        record = LoadPresetRecord(nullptr, nullptr, nullptr);
    }
    if (record == nullptr)
        throw std::bad_alloc();
    SettingsRecordPtr settings(record);
    if (preset)
        CheckPresetRanges(*preset, *settings, overrides);
    // The tool's own default; a host's defaults stay the record's.
    if (!preset) {
        settings->Quality = kToolQuality;
        settings->Mode = 0;
        settings->Preset = kToolSound;
        settings->PresetUse = kToolSound;
        settings->ClickVolume = kToolVolume;
    }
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
    if (overrides.sound) {
        settings.Mode = 0;
        // The settings page shows Preset and plays PresetUse; it keeps them equal.
        settings.Preset = *overrides.sound;
        settings.PresetUse = *overrides.sound;
    }
    if (overrides.clickFile) {
        CheckClickFile(*overrides.clickFile);
        const std::u16string path = AbsolutePath(*overrides.clickFile);
        if (path.size() > kFileNameUnits)
            throw UsageError("--click-file " + *overrides.clickFile + ": the path is longer than " +
                             std::to_string(kFileNameUnits) + " characters");
        SetClickFileName(settings, path);
        settings.Mode = 1;
    }
}

void SaveToolPreset(const PresetLocation& preset, const CadenzSettings& settings)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(preset.file, ec))
        CheckProfileFile(CProfileSections::Read(preset.file), preset.file, true);
    const std::u16string path = AbsolutePath(preset.file);
    const std::u16string section = Utf8ToUtf16(preset.section);
    errno = 0;
    if (SavePresetRecord(path.c_str(), section.c_str(), nullptr, settings) == 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            throw FileError(preset.file, "cannot save the preset: another program holds the "
                                         "file's lock and did not let go");
        throw FileError(preset.file, "cannot save the preset" +
                                         (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
    }
    // The profile writer reports no failure of its own: read the preset back.
    SettingsRecordPtr saved(LoadPresetRecord(path.c_str(), section.c_str(), nullptr));
    if (saved == nullptr)
        throw std::bad_alloc();
    // Fractions travel as steps of 1/32767, so a loaded value lies within
    // one step of the saved one.
    if (!SamePersistedFields(*saved, settings, 1.0 / kFractionScale))
        throw FileError(preset.file, "the preset could not be written (is the folder writable?)");
}

std::optional<std::string> ClickFileOfRecord(const CadenzSettings& settings)
{
    if (settings.Mode == 0)
        return std::nullopt;
    return ClickFileOf(settings);
}

CProcessorConfig StreamConfigOf(const CadenzSettings& settings, int rate, int channels)
{
    const CadenzStreamInfo format{3, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate)};
    CProcessorConfig config = ProcessorConfigOf(settings, format);
    ClickSamples click = RecordClick(settings, format.nSamplesPerSec);
    if (click.result == EClickLoad::Loaded) {
        config.click = CProcessorClick::Owned(std::move(click.samples), click.count);
    } else if (ClickLoadMessage(click.result) != 0) {
        // Checked at the start of the run; changed since.
        const std::string path = ClickFileOf(settings);
        CheckClickAtRate(path, rate);
        throw FileError(path, "the click file could not be read");
    }
    return config;
}
