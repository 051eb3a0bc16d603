// The registry back end: each entry is a value named by the entry, of type
// REG_NONE, read back without a type check.
#pragma once

#include <memory>

#include "presets/RegistryAccess.h"
#include "presets/ValueBackEnd.h"

class CRegistryValues : public CValueBackEnd {
public:
    explicit CRegistryValues(std::unique_ptr<CRegistryKeyAccess> key) : m_key(std::move(key)) {}

    // Null when the key cannot be opened or created; for a load,
    // `unreadable` tells a store that could not be read from an absent key.
    static std::unique_ptr<CValueBackEnd> OpenForLoad(CadenzKey root, const WideString& path,
                                                      bool& unreadable);
    static std::unique_ptr<CValueBackEnd> CreateForSave(CadenzKey root, const WideString& path);

    // Integers are the slot's 4 bytes; floats and doubles their 4 and 8
    // bytes; text its UTF-16 units without a terminator. An absent value
    // leaves the slot as it was.
    void LoadInteger(const WideString& name, int32_t& value) override;
    void LoadFloat(const WideString& name, float& value) override;
    void LoadDouble(const WideString& name, double& value) override;
    void LoadString(const WideString& name, WideString& value) override;
    // A missing count gives a count of 0 and no array.
    void LoadBytes(const WideString& name, CByteBlock& block) override;

    bool ReadFailed() const override { return m_key->ReadFailed(); }

    void SaveInteger(const WideString& name, int32_t value) override;
    void SaveFloat(const WideString& name, float value) override;
    void SaveDouble(const WideString& name, double value) override;
    void SaveString(const WideString& name, const WideString& value) override;
    void SaveBytes(const WideString& name, const CByteBlock& block) override;
    bool FinishSave() override;

private:
    void LoadFixed(const WideString& name, void* value, uint32_t width);
    void SaveRaw(const WideString& name, const void* data, uint32_t size);

    std::unique_ptr<CRegistryKeyAccess> m_key;
};
