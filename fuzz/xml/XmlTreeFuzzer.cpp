// The preset tree: arbitrary sequences of tree edits, attribute and value
// reads and writes by the host, and the tree exports of the sanitized
// cadenz.so (InitializeXml, SavePresetXml) on any node.
//
// Properties: after every step each node's children point back to it, the
// last child is the last of the chain, no node is reached twice and every
// node is reached from a node without a parent; a record saved and loaded
// back keeps its integers and file name, and a second save and load
// changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/PlugIn.h"
#include "presets/enXml.h"

namespace {

constexpr size_t kMaxSteps = 48;

// Every node the host owns through its roots; rebuilt after each step.
class CForest {
public:
    CForest() { m_roots.push_back(new enXml(CADENZ_TEXT("Preset"))); }
    ~CForest()
    {
        for (enXml* root : m_roots)
            delete root;
    }
    CForest(const CForest&) = delete;
    CForest& operator=(const CForest&) = delete;

    const std::vector<enXml*>& Nodes() const { return m_nodes; }
    enXml* Pick(FuzzedDataProvider& in) const
    {
        return m_nodes[in.ConsumeIntegralInRange<size_t>(0, m_nodes.size() - 1)];
    }

    // Checks every tree and finds the roots again: a node that left its
    // parent is a root of its own now.
    void Check()
    {
        std::vector<enXml*> known = m_nodes;
        known.insert(known.end(), m_roots.begin(), m_roots.end());
        std::vector<enXml*> roots;
        std::set<coTree*> rootSet;
        for (enXml* node : known)
            if (node->GetParent() == nullptr && rootSet.insert(node).second)
                roots.push_back(node);
        m_roots = roots;
        std::set<coTree*> seen;
        m_nodes.clear();
        for (enXml* root : m_roots)
            Walk(root, seen);
        // A node with a parent that does not list it is lost to the tree.
        for (enXml* node : known)
            FUZZ_CHECK(seen.count(node) != 0);
    }

    void Delete(enXml* victim)
    {
        std::set<coTree*> gone;
        Walk(victim, gone);
        delete victim;
        std::erase_if(m_nodes, [&](enXml* n) { return gone.count(n) != 0; });
        std::erase_if(m_roots, [&](enXml* n) { return gone.count(n) != 0; });
        if (m_nodes.empty() && m_roots.empty()) {
            m_roots.push_back(new enXml(CADENZ_TEXT("Preset")));
            m_nodes.push_back(m_roots.back());
        }
    }

private:
    void Walk(enXml* node, std::set<coTree*>& seen)
    {
        FUZZ_CHECK(seen.insert(node).second);
        m_nodes.push_back(node);
        coTree* last = nullptr;
        for (coTree* child = node->GetFirstChild(); child != nullptr;
             child = child->GetNextSibling()) {
            FUZZ_CHECK(child->GetParent() == node);
            FUZZ_CHECK(seen.count(child) == 0);
            Walk(static_cast<enXml*>(child), seen);
            last = child;
        }
        FUZZ_CHECK(node->GetLastChild() == last);
    }

    std::vector<enXml*> m_roots;
    std::vector<enXml*> m_nodes;
};

WideString Name(FuzzedDataProvider& in)
{
    static constexpr const char* kNames[] = {
        "ClickFileName", "ClickVolume", "Mode",  "Preset", "PresetUse", "Quality",
        "FreqModulation", "Value",      "VALUE", "mode",   "SIZE_LSS_x", "DATA_LSS_x", ""};
    if (in.ConsumeBool())
        return WidenAscii(in.PickValueInArray(kNames));
    const std::string bytes = in.ConsumeRandomLengthString(12);
    return WideString(bytes.begin(), bytes.end());
}

WideString Text(FuzzedDataProvider& in)
{
    WideString text;
    for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 300); n > 0 && in.remaining_bytes() > 0; --n)
        text += static_cast<CadenzChar>(in.ConsumeBool() ? in.ConsumeIntegralInRange('0', 'F')
                                                         : in.ConsumeIntegral<uint16_t>());
    return text;
}

double AnyDouble(FuzzedDataProvider& in)
{
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

CadenzSettings* Load(enXml* node)
{
    CadenzSettings* record = nullptr;
    FUZZ_CHECK(CPlugIn::Get().InitializeXml(reinterpret_cast<CadenzXmlNode*>(node), &record) == 1);
    FUZZ_CHECK(record != nullptr);
    return record;
}

// The file name a load makes of the one saved: up to the first null, cut
// to 255 units without leaving half a surrogate pair.
WideString LoadedName(const CadenzSettings& saved)
{
    const CadenzChar* name = saved.ClickFileName;
    WideString text(name, std::find(name, name + 256, 0));
    if (text.size() > 255) {
        size_t units = 255;
        if (text[254] >= 0xD800 && text[254] <= 0xDBFF)
            --units;
        text.resize(units);
    }
    return text;
}

void SaveAndLoadBack(FuzzedDataProvider& in, enXml* node)
{
    const CPlugIn& plugIn = CPlugIn::Get();
    CadenzSettings* record = Load(node);
    const WideString name = Text(in);
    std::fill(std::begin(record->ClickFileName), std::end(record->ClickFileName), 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 256), record->ClickFileName);
    record->ClickVolume = AnyDouble(in);
    record->Quality = AnyDouble(in);
    record->Mode = in.ConsumeIntegral<int32_t>();
    record->Preset = in.ConsumeIntegral<int32_t>();
    record->PresetUse = in.ConsumeIntegral<int32_t>();
    record->FreqModulation = in.ConsumeIntegral<int32_t>();
    auto* host = reinterpret_cast<CadenzXmlNode*>(node);

    FUZZ_CHECK(plugIn.SavePresetXml(host, record) == 1);
    CadenzSettings* back = Load(node);
    FUZZ_CHECK(back->Mode == record->Mode && back->Preset == record->Preset &&
               back->PresetUse == record->PresetUse &&
               back->FreqModulation == record->FreqModulation);
    FUZZ_CHECK(WideString(back->ClickFileName) == LoadedName(*record));

    FUZZ_CHECK(plugIn.SavePresetXml(host, back) == 1);
    CadenzSettings* again = Load(node);
    FUZZ_CHECK(std::memcmp(again->ClickFileName, back->ClickFileName, sizeof back->ClickFileName) == 0);
    FUZZ_CHECK(std::memcmp(&again->ClickVolume, &back->ClickVolume, sizeof(double)) == 0);
    FUZZ_CHECK(std::memcmp(&again->Quality, &back->Quality, sizeof(double)) == 0);
    FUZZ_CHECK(again->Mode == back->Mode && again->PresetUse == back->PresetUse);
    plugIn.Free(record);
    plugIn.Free(back);
    plugIn.Free(again);
}

void ReadValues(FuzzedDataProvider& in, enXml* node)
{
    const WideString name = Name(in);
    int32_t i = 0;
    float f = 0;
    double d = 0;
    WideString s;
    node->GetValue(name, i);
    node->GetValue(name, f);
    node->GetValue(name, d);
    node->GetValue(name, s);
    node->GetAttribute(name, s);
    // Exactly the capacity, so that the sanitizer sees a write past it.
    const int32_t capacity = in.ConsumeIntegralInRange(-2, 200);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity > 0 ? capacity : 1]);
    const int32_t got = node->GetValue(name, capacity > 0 ? bytes.get() : nullptr, capacity);
    FUZZ_CHECK(got >= 0 && got <= std::max(capacity, 0));
    FUZZ_CHECK(node->GetAttribute(name, capacity > 0 ? bytes.get() : nullptr, capacity) <=
               std::max(capacity, 0));
}

void WriteValue(FuzzedDataProvider& in, enXml* node)
{
    const WideString name = Name(in);
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: node->SetValue(name, WideView(Text(in))); break;
    case 1: node->SetValue(name, in.ConsumeIntegral<int32_t>()); break;
    case 2: node->SetValue(name, static_cast<float>(AnyDouble(in))); break;
    case 3: node->SetValue(name, AnyDouble(in)); break;
    case 4: {
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
        node->SetValue(name, bytes.data(), static_cast<int32_t>(bytes.size()));
        break;
    }
    default: node->SetAttribute(name, WideView(Text(in)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CForest forest;
    forest.Check();
    for (size_t step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
        enXml* node = forest.Pick(in);
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0: node->CreateChild(Name(in)); break;
        case 1: {
            enXml* child = forest.Pick(in);
            enXml* after = in.ConsumeBool() ? forest.Pick(in) : nullptr;
            node->InsertChild(in.ConsumeBool() ? child : nullptr, after);
            break;
        }
        case 2: node->RemoveChild(forest.Pick(in)); break;
        case 3: forest.Delete(node); break;
        case 4: WriteValue(in, node); break;
        case 5: ReadValues(in, node); break;
        case 6: CPlugIn::Get().Free(Load(node)); break;
        case 7: SaveAndLoadBack(in, node); break;
        default: node->FindChild(Name(in)); break;
        }
        forest.Check();
    }
    return 0;
}
