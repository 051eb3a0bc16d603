// What the store asks of a back end for each entry of a type string.
#pragma once

#include <cstdint>

#include "presets/ByteBlock.h"
#include "presets/WideText.h"

class CValueBackEnd {
public:
    virtual ~CValueBackEnd() = default;

    // A value that is not found leaves the slot as each back end says.
    virtual void LoadInteger(const WideString& name, int32_t& value) = 0;
    virtual void LoadFloat(const WideString& name, float& value) = 0;
    virtual void LoadDouble(const WideString& name, double& value) = 0;
    virtual void LoadString(const WideString& name, WideString& value) = 0;
    virtual void LoadBytes(const WideString& name, CByteBlock& block) = 0;

    virtual void SaveInteger(const WideString& name, int32_t value) = 0;
    virtual void SaveFloat(const WideString& name, float value) = 0;
    virtual void SaveDouble(const WideString& name, double value) = 0;
    virtual void SaveString(const WideString& name, const WideString& value) = 0;
    virtual void SaveBytes(const WideString& name, const CByteBlock& block) = 0;

    // Ends a save; false when what was saved did not reach the store.
    virtual bool FinishSave() { return true; }
    // After a load: true when the store could not be read, so that the
    // slots do not hold the preset.
    virtual bool ReadFailed() const { return false; }
};

// The names under which a byte block is kept.
inline WideString SizeNameOf(const WideString& name)
{
    return CADENZ_TEXT("SIZE_LSS_") + name;
}
inline WideString DataNameOf(const WideString& name)
{
    return CADENZ_TEXT("DATA_LSS_") + name;
}
