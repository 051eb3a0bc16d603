// The profile back end: each entry is a key of one section, holding the
// entry's text form.
#pragma once

#include <memory>

#include "presets/ProfileAccess.h"
#include "presets/ValueBackEnd.h"

class CProfileValues : public CValueBackEnd {
public:
    CProfileValues(const WideString& path, const WideString& section, bool forSave);
    explicit CProfileValues(std::unique_ptr<CProfileAccess> access);

    // An absent key leaves the slot as it was.
    void LoadInteger(const WideString& name, int32_t& value) override;
    // An absent key gives back the slot's value through its text form.
    void LoadFloat(const WideString& name, float& value) override;
    void LoadDouble(const WideString& name, double& value) override;
    // An absent key gives the empty text.
    void LoadString(const WideString& name, WideString& value) override;
    // A missing count gives a count of 0 with a new empty array.
    void LoadBytes(const WideString& name, CByteBlock& block) override;

    void SaveInteger(const WideString& name, int32_t value) override;
    void SaveFloat(const WideString& name, float value) override;
    void SaveDouble(const WideString& name, double value) override;
    // A line break cannot be kept in a profile line; the text is cut there.
    void SaveString(const WideString& name, const WideString& value) override;
    void SaveBytes(const WideString& name, const CByteBlock& block) override;
    bool FinishSave() override;

private:
    double ReadNumber(const WideString& name, double current);

    std::unique_ptr<CProfileAccess> m_access;
};
