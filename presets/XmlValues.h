// The tree back end: each entry is a child element of the given node whose
// "Value" attribute holds the entry's text.
#pragma once

#include "presets/ValueBackEnd.h"
#include "presets/enXml.h"

class CXmlValues : public CValueBackEnd {
public:
    explicit CXmlValues(enXml& node) : m_node(node) {}

    void LoadInteger(const WideString& name, int32_t& value) override;
    void LoadFloat(const WideString& name, float& value) override;
    void LoadDouble(const WideString& name, double& value) override;
    void LoadString(const WideString& name, WideString& value) override;
    // A missing count gives a count of 0 and no array.
    void LoadBytes(const WideString& name, CByteBlock& block) override;

    void SaveInteger(const WideString& name, int32_t value) override;
    void SaveFloat(const WideString& name, float value) override;
    void SaveDouble(const WideString& name, double value) override;
    void SaveString(const WideString& name, const WideString& value) override;
    void SaveBytes(const WideString& name, const CByteBlock& block) override;

private:
    enXml& m_node;
};
