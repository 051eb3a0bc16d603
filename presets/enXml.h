// An element of the host's preset tree: a name and its attributes. Host and
// module declare it identically, with the same standard containers.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "presets/WideText.h"
#include "presets/coTree.h"

class enXml : public coTree {
public:
    using Attribute = std::pair<WideString, WideString>;

    enXml() = default;
    explicit enXml(WideString name) : m_strName(std::move(name)) {}

    const WideString& GetName() const { return m_strName; }
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }

    // Names are compared with A-Z matching a-z; the first match wins.
    enXml* FindChild(WideView name) const;
    // Appends a new element named name and returns it.
    enXml* CreateChild(WideView name);

    Attribute* FindAttribute(WideView name);
    // Replaces the value of an existing attribute, keeping its name's case,
    // or appends a new one.
    Attribute* SetAttribute(WideView name, WideView value);
    Attribute* SetAttribute(WideView name, int32_t value);
    Attribute* SetAttribute(WideView name, float value);
    Attribute* SetAttribute(WideView name, double value);
    Attribute* SetAttribute(WideView name, const uint8_t* bytes, int32_t count);

    // False, with out untouched, when the attribute does not exist.
    bool GetAttribute(WideView name, int32_t& out);
    bool GetAttribute(WideView name, float& out);
    bool GetAttribute(WideView name, double& out);
    bool GetAttribute(WideView name, WideString& out);
    // Decodes the attribute's hexadecimal text; the number of bytes
    // written, 0 when the attribute does not exist.
    int32_t GetAttribute(WideView name, uint8_t* bytes, int32_t capacity);

    // The "Value" attribute of the child named childName.
    bool GetValue(WideView childName, int32_t& out);
    bool GetValue(WideView childName, float& out);
    bool GetValue(WideView childName, double& out);
    bool GetValue(WideView childName, WideString& out);
    int32_t GetValue(WideView childName, uint8_t* bytes, int32_t capacity);

    // Creates the child when there is none.
    void SetValue(WideView childName, WideView value);
    void SetValue(WideView childName, int32_t value);
    void SetValue(WideView childName, float value);
    void SetValue(WideView childName, double value);
    void SetValue(WideView childName, const uint8_t* bytes, int32_t count);

private:
    enXml* FindOrCreateChild(WideView name);
    const WideString* FindText(WideView name);

    std::vector<Attribute> m_attributes;
    WideString m_strName;
    int32_t m_nReserved = 0;
};
