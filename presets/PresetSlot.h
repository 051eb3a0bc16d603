// A typed reference to the caller's storage for one entry of a type string.
#pragma once

#include <cstdint>
#include <variant>

#include "presets/ByteBlock.h"
#include "presets/WideText.h"

class CPresetSlot {
public:
    CPresetSlot(int32_t& value) : m_target(&value) {}
    CPresetSlot(uint32_t& value) : m_target(&value) {}
    CPresetSlot(float& value) : m_target(&value) {}
    CPresetSlot(double& value) : m_target(&value) {}
    CPresetSlot(WideString& value) : m_target(&value) {}
    CPresetSlot(CByteBlock& value) : m_target(&value) {}

    // Null when the slot holds another kind of value. Signed and unsigned
    // integers are the same 32 bits to the store.
    int32_t* Integer() const
    {
        if (auto p = std::get_if<int32_t*>(&m_target))
            return *p;
        if (auto p = std::get_if<uint32_t*>(&m_target))
            return reinterpret_cast<int32_t*>(*p);
        return nullptr;
    }
    float* Float() const { return Get<float>(); }
    double* Double() const { return Get<double>(); }
    WideString* String() const { return Get<WideString>(); }
    CByteBlock* Bytes() const { return Get<CByteBlock>(); }

private:
    template <typename T>
    T* Get() const
    {
        auto p = std::get_if<T*>(&m_target);
        return p != nullptr ? *p : nullptr;
    }

    std::variant<int32_t*, uint32_t*, float*, double*, WideString*, CByteBlock*> m_target;
};
