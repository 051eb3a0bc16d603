/*
 * Passes each entry on to the tree node, whose GetValue and SetValue handle the stored form. A
 * byte block becomes two entries, its count and its data. The node is held by reference, so it
 * must outlive this object.
 */
#include "presets/XmlValues.h"

void CXmlValues::LoadInteger(const WideString& name, int32_t& value)
{
    m_node.GetValue(name, value);
}

void CXmlValues::LoadFloat(const WideString& name, float& value)
{
    m_node.GetValue(name, value);
}

void CXmlValues::LoadDouble(const WideString& name, double& value)
{
    m_node.GetValue(name, value);
}

void CXmlValues::LoadString(const WideString& name, WideString& value)
{
    m_node.GetValue(name, value);
}

void CXmlValues::LoadBytes(const WideString& name, CByteBlock& block)
{
    int32_t count = 0;
    if (!m_node.GetValue(SizeNameOf(name), count)) {
        block.m_nSize = 0;
        block.m_pData = nullptr;
        return;
    }
    // The array must exist first, since the node writes straight into it. The result is not looked
    // at: missing data still leaves the count and the new array.
    if (AllocateByteBlock(block, count))
        m_node.GetValue(DataNameOf(name), block.m_pData, block.m_nSize);
}

void CXmlValues::SaveInteger(const WideString& name, int32_t value)
{
    m_node.SetValue(name, value);
}

void CXmlValues::SaveFloat(const WideString& name, float value)
{
    m_node.SetValue(name, value);
}

void CXmlValues::SaveDouble(const WideString& name, double value)
{
    m_node.SetValue(name, value);
}

void CXmlValues::SaveString(const WideString& name, const WideString& value)
{
    m_node.SetValue(name, WideView(value));
}

void CXmlValues::SaveBytes(const WideString& name, const CByteBlock& block)
{
    m_node.SetValue(SizeNameOf(name), block.m_nSize);
    // A null array is passed with length 0, so the node is not told to read bytes from it.
    m_node.SetValue(DataNameOf(name), block.m_pData, block.m_pData != nullptr ? block.m_nSize : 0);
}
