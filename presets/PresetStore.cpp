/*
 * Moves a list of named, typed values between the caller's slots and one store: an XML node, a
 * registry key or a profile. ChooseBackEnd picks the store from the arguments, WalkTypeString
 * pairs each type with its name and slot, and LoadEntry or SaveEntry calls the matching method of
 * the back end. The store's own verdict is taken after the walk and becomes the result.
 */
#include "presets/PresetStore.h"

#include <memory>

#include "presets/ProfileValues.h"
#include "presets/RegistryValues.h"
#include "presets/TypeWalk.h"
#include "presets/XmlValues.h"

namespace {

// An entry whose type does not fit its slot's kind gets a null pointer from the slot and is
// skipped, so the caller's value stays as it was.
void LoadEntry(CValueBackEnd& store, EValueType type, const WideString& name,
               const CPresetSlot& slot)
{
    switch (type) {
    case EValueType::Uint:
    case EValueType::Dword:
    case EValueType::Int:
        // The three integer types share one path because the slot hands out signed and unsigned
        // storage alike as 32 bits.
        if (int32_t* value = slot.Integer())
            store.LoadInteger(name, *value);
        break;
    case EValueType::Float:
        if (float* value = slot.Float())
            store.LoadFloat(name, *value);
        break;
    case EValueType::Double:
        if (double* value = slot.Double())
            store.LoadDouble(name, *value);
        break;
    case EValueType::String:
        if (WideString* value = slot.String())
            store.LoadString(name, *value);
        break;
    case EValueType::Lss:
        if (CByteBlock* value = slot.Bytes())
            store.LoadBytes(name, *value);
        break;
    case EValueType::Unknown:
        break;
    }
}

// Mirrors LoadEntry case by case; a type handled in only one of them would be saved but not
// loaded, or the reverse.
void SaveEntry(CValueBackEnd& store, EValueType type, const WideString& name,
               const CPresetSlot& slot)
{
    switch (type) {
    case EValueType::Uint:
    case EValueType::Dword:
    case EValueType::Int:
        if (const int32_t* value = slot.Integer())
            store.SaveInteger(name, *value);
        break;
    case EValueType::Float:
        if (const float* value = slot.Float())
            store.SaveFloat(name, *value);
        break;
    case EValueType::Double:
        if (const double* value = slot.Double())
            store.SaveDouble(name, *value);
        break;
    case EValueType::String:
        if (const WideString* value = slot.String())
            store.SaveString(name, *value);
        break;
    case EValueType::Lss:
        if (const CByteBlock* value = slot.Bytes())
            store.SaveBytes(name, *value);
        break;
    case EValueType::Unknown:
        break;
    }
}

// Null when nothing is to be read or written; failed tells a save that the
// registry key could not be created, and a load that the store could not
// be read (a key that is absent is no failure).
std::unique_ptr<CValueBackEnd> ChooseBackEnd(const CadenzChar* profilePath,
                                             const CadenzChar* section, CadenzKey rootKey,
                                             enXml* node, bool forSave, bool& failed)
{
    failed = false;
    // The order of these tests sets the precedence: node, then root key, then profile path. A node
    // makes the section irrelevant.
    if (node != nullptr)
        return std::make_unique<CXmlValues>(*node);
    const WideString sectionText = TextOf(section);
    if (rootKey != nullptr) {
        std::unique_ptr<CValueBackEnd> registry =
            forSave ? CRegistryValues::CreateForSave(rootKey, sectionText)
                    : CRegistryValues::OpenForLoad(rootKey, sectionText, failed);
        // OpenForLoad reports failure through the flag, since its null may also mean an absent
        // key; for a save, a null back end is itself the failure.
        if (forSave)
            failed = registry == nullptr;
        return registry;
    }
    if (profilePath != nullptr)
        return std::make_unique<CProfileValues>(TextOf(profilePath), sectionText, forSave);
    return nullptr;
}

}  // namespace

bool LoadPresetValues(const CadenzChar* profilePath, const CadenzChar* section,
                      CadenzKey rootKey, enXml* node, std::span<const CadenzChar* const> names,
                      const CadenzChar* typeString, std::span<const CPresetSlot> slots)
{
    bool failed = false;
    std::unique_ptr<CValueBackEnd> store =
        ChooseBackEnd(profilePath, section, rootKey, node, false, failed);
    // With nothing to read, the slots keep the caller's defaults and the load succeeds; only a
    // store that could not be read gives false.
    if (store == nullptr)
        return !failed;
    WalkTypeString(typeString, names, slots,
                   [&](EValueType type, const WideString& name, const CPresetSlot& slot) {
                       LoadEntry(*store, type, name, slot);
                   });
    // Slots may already have been filled when this is false, so the caller must discard them, as
    // LoadRecord does with its record.
    return !store->ReadFailed();
}

int32_t SavePresetValues(const CadenzChar* profilePath, const CadenzChar* section,
                         CadenzKey rootKey, enXml* node,
                         std::span<const CadenzChar* const> names, const CadenzChar* typeString,
                         std::span<const CPresetSlot> slots)
{
    bool failed = false;
    std::unique_ptr<CValueBackEnd> store =
        ChooseBackEnd(profilePath, section, rootKey, node, true, failed);
    // A save with no store chosen writes nothing and counts as done.
    if (store == nullptr)
        return failed ? 0 : 1;
    WalkTypeString(typeString, names, slots,
                   [&](EValueType type, const WideString& name, const CPresetSlot& slot) {
                       SaveEntry(*store, type, name, slot);
                   });
    // FinishSave must follow the last entry, as its result decides what the save reports.
    return store->FinishSave() ? 1 : 0;
}
