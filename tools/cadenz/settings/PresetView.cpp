/*
 * Prints a preset's sections with each stored value beside its effect. PrintPreset first settles
 * that the path is a readable profile file with the wanted section, because the store would fall
 * back on defaults without a word. PrintSection then works from two readings of the same file: the
 * text held by CProfileSections for the left column, and a record from LoadPresetRecord for the
 * meaning and the range check.
 */
#include "tools/cadenz/output/OutputTarget.h"
#include "tools/cadenz/settings/PresetView.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/SettingsSchema.h"
#include "core/Utf16Text.h"
#include "plugin/PresetRecord.h"
#include "tools/cadenz/settings/PresetRanges.h"
#include "tools/cadenz/settings/ProfileSections.h"
#include "tools/cadenz/settings/SoundBank.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A gain of 0.5 gives "click volume 50 % (-6.0 dB)". At 0 the decibels are left out, since the
// logarithm has no finite value there.
std::string VolumeMeaning(double gain)
{
    std::string text = "click volume " + Format("%.0f %%", gain * 100.0);
    if (gain > 0.0)
        text += Format(" (%+.1f dB)", 20.0 * std::log10(gain));
    return text;
}

std::string SoundMeaning(int index)
{
    const std::vector<std::string> names = BuiltInSoundNames();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return "sound " + std::to_string(index) + ", none of the 50 (no click)";
    return "sound " + std::to_string(index) + ", \"" + names[index] + "\"";
}

// What the plug-in makes of each key, from the record it loads.
std::string Meaning(const std::string& key, const CadenzSettings& record)
{
    if (key == "ClickFileName") {
        const std::string name = Utf16ToUtf8(ClickFileNameOf(record));
        return name.empty() ? "no click file" : "click file " + name;
    }
    if (key == "ClickVolume")
        return VolumeMeaning(record.ClickVolume);
    if (key == "Mode")
        return record.Mode == 0 ? "the click is the built-in sound" : "the click is the click file";
    if (key == "Preset")
        return "place in the settings page's list of sounds";
    if (key == "PresetUse")
        return SoundMeaning(record.PresetUse);
    if (key == "Quality")
        return Format("analysis quality %.2f", record.Quality);
    // Reached by every key without a case above, so a new entry in kPersistedFields needs its own
    // case before this line.
    return record.FreqModulation != 0 ? "frequency modulation on" : "frequency modulation off";
}

void PrintSection(const CProfileSections& file, const std::string& path, const std::string& section,
                  std::ostream& out)
{
    const std::u16string widePath = Utf8ToUtf16(UsablePath(path));
    const std::u16string wideSection = Utf8ToUtf16(section);
    SettingsRecordPtr record(LoadPresetRecord(widePath.c_str(), wideSection.c_str(), nullptr));
    if (record == nullptr)
        throw std::bad_alloc();
    out << path << " [" << section << "]\n";
    // In the order the plug-in writes them.
    for (const PersistedField& field : kPersistedFields) {
        const std::string key = Utf16ToUtf8(field.name);
        // An absent key still gets a meaning, taken from whatever the loaded record holds for it.
        const std::optional<std::string> stored = file.Value(section, key);
        std::string left = stored ? key + "=" + *stored : key + " (absent)";
        // Pads to 24 bytes, or to two spaces past a longer text: "Mode=0" grows from 6 to 24, a
        // text of 30 to 32.
        left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
        out << "  " << left << Meaning(key, *record) << "\n";
        // WithinRange is false only for a key that has a range, so RangeOfKey holds a value here.
        // The note is indented to the meaning column, and the listing goes on.
        if (!WithinRange(key, *record))
            out << std::string(2 + left.size(), ' ') << "outside " << RangeText(*RangeOfKey(key))
                << ": refused\n";
    }
}

}  // namespace

void PrintPreset(const PresetLocation& preset, std::ostream& out)
{
    std::error_code ec;
    // With the error code, a path that cannot be examined yields false instead of throwing, and
    // Read below reports the trouble.
    if (std::filesystem::is_directory(preset.file, ec))
        throw FileError(preset.file, "is a folder, not a preset file");
    const CProfileSections file = CProfileSections::Read(preset.file);
    CheckProfileFile(file, preset.file, false);
    // CheckProfileFile lets a blank file pass, so having no names at this point means the file
    // holds nothing but white space.
    if (file.Names().empty())
        throw FileError(preset.file, "has no sections (it is empty)");
    if (!preset.section.empty()) {
        const std::optional<std::string> found = file.Find(preset.section);
        if (!found)
            throw FileError(preset.file, "has no section [" + preset.section + "]; it has " +
                                             file.List());
        PrintSection(file, preset.file, *found, out);
        return;
    }
    for (std::size_t i = 0; i < file.Names().size(); ++i) {
        if (i > 0)
            out << "\n";
        PrintSection(file, preset.file, file.Names()[i], out);
    }
}
