/*
 * Stores preset data as text attributes on a tree of named elements and converts it to and from
 * numbers, strings and bytes. Every typed setter formats its value and ends in the text overload
 * of SetAttribute, while the getters fetch the stored text through FindText and parse it on each
 * call. GetValue and SetValue go one level down, to the "Value" attribute of a named child;
 * writing creates a missing child, reading does not.
 */
#include "presets/enXml.h"

#include "presets/HexBytes.h"
#include "presets/TextForms.h"

namespace {
const CadenzChar kValue[] = CADENZ_TEXT("Value");
}  // namespace

enXml* enXml::FindChild(WideView name) const
{
    for (coTree* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
        // The cast is unchecked: InsertChild accepts any coTree, so callers must put nothing but
        // enXml nodes under an enXml.
        auto* element = static_cast<enXml*>(node);
        if (EqualNoCase(element->m_strName, name))
            return element;
    }
    return nullptr;
}

enXml* enXml::CreateChild(WideView name)
{
    auto* child = new enXml(WideString(name));
    // With no node to go behind, the child lands at the end, so children keep their creation
    // order. From here the parent's destructor deletes it. Names are not checked for duplicates,
    // and FindChild keeps returning the earlier element.
    InsertChild(child, nullptr);
    return child;
}

enXml::Attribute* enXml::FindAttribute(WideView name)
{
    for (Attribute& attribute : m_attributes) {
        if (EqualNoCase(attribute.first, name))
            return &attribute;
    }
    return nullptr;
}

enXml::Attribute* enXml::SetAttribute(WideView name, WideView value)
{
    if (Attribute* existing = FindAttribute(name)) {
        existing->second.assign(value);
        return existing;
    }
    m_attributes.emplace_back(WideString(name), WideString(value));
    // The pointer leads into the vector, so a later SetAttribute that appends can invalidate it;
    // use it before adding more.
    return &m_attributes.back();
}

enXml::Attribute* enXml::SetAttribute(WideView name, int32_t value)
{
    return SetAttribute(name, FormatInteger(value));
}

enXml::Attribute* enXml::SetAttribute(WideView name, float value)
{
    // Widening float to double is exact, so both types can share one formatter.
    return SetAttribute(name, FormatGeneral(static_cast<double>(value)));
}

enXml::Attribute* enXml::SetAttribute(WideView name, double value)
{
    return SetAttribute(name, FormatGeneral(value));
}

enXml::Attribute* enXml::SetAttribute(WideView name, const uint8_t* bytes, int32_t count)
{
    return SetAttribute(name, EncodeHex(bytes, count));
}

const WideString* enXml::FindText(WideView name)
{
    const Attribute* attribute = FindAttribute(name);
    return attribute != nullptr ? &attribute->second : nullptr;
}

bool enXml::GetAttribute(WideView name, int32_t& out)
{
    const WideString* text = FindText(name);
    if (text == nullptr)
        return false;
    // True only says that the attribute exists; whether its text is a number is not reported.
    out = ParseInteger(*text);
    return true;
}

bool enXml::GetAttribute(WideView name, float& out)
{
    const WideString* text = FindText(name);
    if (text == nullptr)
        return false;
    out = ParseFloat(*text);
    return true;
}

bool enXml::GetAttribute(WideView name, double& out)
{
    const WideString* text = FindText(name);
    if (text == nullptr)
        return false;
    out = ParseDouble(*text);
    return true;
}

bool enXml::GetAttribute(WideView name, WideString& out)
{
    const WideString* text = FindText(name);
    if (text == nullptr)
        return false;
    out = *text;
    return true;
}

int32_t enXml::GetAttribute(WideView name, uint8_t* bytes, int32_t capacity)
{
    const WideString* text = FindText(name);
    if (text == nullptr)
        return 0;
    return DecodeHex(*text, bytes, capacity);
}

bool enXml::GetValue(WideView childName, int32_t& out)
{
    enXml* child = FindChild(childName);
    // The test for null comes first, so a missing child leaves out untouched, just as a child
    // without the attribute does.
    return child != nullptr && child->GetAttribute(kValue, out);
}

bool enXml::GetValue(WideView childName, float& out)
{
    enXml* child = FindChild(childName);
    return child != nullptr && child->GetAttribute(kValue, out);
}

bool enXml::GetValue(WideView childName, double& out)
{
    enXml* child = FindChild(childName);
    return child != nullptr && child->GetAttribute(kValue, out);
}

bool enXml::GetValue(WideView childName, WideString& out)
{
    enXml* child = FindChild(childName);
    return child != nullptr && child->GetAttribute(kValue, out);
}

int32_t enXml::GetValue(WideView childName, uint8_t* bytes, int32_t capacity)
{
    enXml* child = FindChild(childName);
    return child != nullptr ? child->GetAttribute(kValue, bytes, capacity) : 0;
}

enXml* enXml::FindOrCreateChild(WideView name)
{
    enXml* child = FindChild(name);
    // Reusing the first match keeps repeated SetValue calls on one child: setting the same name
    // twice changes its attribute and adds no second element.
    return child != nullptr ? child : CreateChild(name);
}

void enXml::SetValue(WideView childName, WideView value)
{
    FindOrCreateChild(childName)->SetAttribute(kValue, value);
}

void enXml::SetValue(WideView childName, int32_t value)
{
    FindOrCreateChild(childName)->SetAttribute(kValue, value);
}

void enXml::SetValue(WideView childName, float value)
{
    FindOrCreateChild(childName)->SetAttribute(kValue, value);
}

void enXml::SetValue(WideView childName, double value)
{
    FindOrCreateChild(childName)->SetAttribute(kValue, value);
}

void enXml::SetValue(WideView childName, const uint8_t* bytes, int32_t count)
{
    FindOrCreateChild(childName)->SetAttribute(kValue, bytes, count);
}
