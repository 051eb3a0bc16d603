// The type-string walk and the text forms of numbers: an arbitrary type
// string over slots of every kind, saved into a preset tree and loaded
// back; arbitrary text parsed as numbers.
//
// Properties: the walk visits at most one entry per name and slot, in
// order; a load after a save gives every visited entry whose slot fits its
// type word its value back (numbers through their text forms) and leaves
// every other slot alone; the text forms match the C library's "%d", "%g",
// wcstol and wcstod.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/support/Check.h"
#include "presets/PresetStore.h"
#include "presets/TextForms.h"
#include "presets/TypeWalk.h"
#include "presets/enXml.h"

namespace {

// One slot's storage. A load puts a new array in the block without looking
// at the old one, so both are released.
struct CBlock {
    CByteBlock block{0, nullptr};
    // The array the slot started with, kept apart from `block` because a load overwrites m_pData
    // and the old pointer would otherwise be lost.
    uint8_t* first = nullptr;
    CBlock() = default;
    CBlock(const CBlock&) = delete;
    CBlock& operator=(const CBlock&) = delete;
    ~CBlock()
    {
        // Equal pointers mean that no load replaced the array, and the single delete of `first`
        // then covers it. Without the test that array would be deleted twice.
        if (block.m_pData != first)
            delete[] block.m_pData;
        delete[] first;
    }
};
using Value = std::variant<int32_t, uint32_t, float, double, WideString, std::vector<uint8_t>>;

// Owns the values that the slots refer to. Value i lives at index i of the vector for its kind,
// and index i of the other vectors stays at its default, so one index serves values, slots and
// visits alike.
struct CSlots {
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<WideString> strings;
    // CBlock cannot be copied or moved, so this vector gets its full size at construction and must
    // not grow later.
    std::vector<CBlock> blocks;
    std::vector<CPresetSlot> slots;

    // Storage for every value first, so that no slot points into a vector
    // that grows.
    explicit CSlots(const std::vector<Value>& values)
        : ints(values.size()), uints(values.size()), floats(values.size()),
          doubles(values.size()), strings(values.size()), blocks(values.size())
    {
        for (size_t i = 0; i < values.size(); ++i) {
            // The case numbers are the positions of the alternatives in Value; Fits and the checks
            // after the load use the same numbers, so reordering the variant means changing them
            // all.
            switch (values[i].index()) {
            case 0: ints[i] = std::get<0>(values[i]); slots.emplace_back(ints[i]); break;
            case 1: uints[i] = std::get<1>(values[i]); slots.emplace_back(uints[i]); break;
            case 2: floats[i] = std::get<2>(values[i]); slots.emplace_back(floats[i]); break;
            case 3: doubles[i] = std::get<3>(values[i]); slots.emplace_back(doubles[i]); break;
            case 4: strings[i] = std::get<4>(values[i]); slots.emplace_back(strings[i]); break;
            default: {
                const auto& bytes = std::get<5>(values[i]);
                CByteBlock& b = blocks[i].block;
                b.m_nSize = static_cast<int32_t>(bytes.size());
                // The extra byte gives even an empty value an array of non-zero length; m_nSize
                // still holds the true size.
                b.m_pData = blocks[i].first = new uint8_t[bytes.size() + 1];
                std::copy(bytes.begin(), bytes.end(), b.m_pData);
                slots.emplace_back(b);
            }
            }
        }
    }
};

// Compares bit patterns, so 0.0 and -0.0 count as different, while any two NaNs count as the same
// whatever their payload. Floats passed in widen to double exactly, so nothing is blurred for
// them.
bool SameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// `kind` is the index of the Value alternative. The three integer words accept both signed and
// unsigned slots; the other words accept one kind each, so FLOAT over a double slot (kind 3) does
// not fit and that slot is expected to stay unchanged.
bool Fits(EValueType type, size_t kind)
{
    switch (type) {
    case EValueType::Uint:
    case EValueType::Dword:
    case EValueType::Int: return kind == 0 || kind == 1;
    case EValueType::Float: return kind == 2;
    case EValueType::Double: return kind == 3;
    case EValueType::String: return kind == 4;
    case EValueType::Lss: return kind == 5;
    case EValueType::Unknown: return false;
    }
    return false;
}

// Pieces of the expected kind half of the time, any unit otherwise.
template <size_t N>
WideString Units(FuzzedDataProvider& in, size_t max, const char* const (&pieces)[N],
                 uint16_t maxUnit = 0xFFFF)
{
    // `max` is tested before each addition and a piece goes in whole, so the result can run past
    // it: 79 units plus "INFINITY" with a max of 80 gives 87. The test for remaining bytes matters
    // because an exhausted provider keeps returning zeros, which would pad the text with null
    // units.
    WideString text;
    while (text.size() < max && in.remaining_bytes() > 0) {
        if (in.ConsumeBool())
            text += WidenAscii(in.PickValueInArray(pieces));
        else
            text += static_cast<CadenzChar>(in.ConsumeIntegralInRange<uint16_t>(0, maxUnit));
    }
    return text;
}

// Pieces without a trailing space run into the next one: "Int" followed by "INT " gives the single
// word "IntINT".
constexpr const char* kTypePieces[] = {"INT ",    "UINT ", "DWORD ", "FLOAT ", "DOUBLE ", "STRING ",
                                       "LSS ",    "lss ",  "Int",    " ",      "x",       "LSSX "};
constexpr const char* kNumberPieces[] = {"0", "1", "5", "9", "7", "00000000000000000000",
                                         "99999999999999999999", ".", "e", "E", "+", "-", "0x",
                                         "0X", "p", "P", "a", "F", "inf", "INFINITY", "nan",
                                         "(", ")", " ", "\t", "\n", "e-3", "e+308", "e-324",
                                         "2147483648", "4294967296"};

// Taking raw bits reaches NaNs, infinities, subnormals and negative zero.
double AnyDouble(FuzzedDataProvider& in)
{
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Value AnyValue(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return in.ConsumeIntegral<int32_t>();
    case 1: return in.ConsumeIntegral<uint32_t>();
    case 2: return static_cast<float>(AnyDouble(in));
    case 3: return AnyDouble(in);
    case 4: return Units(in, 40, kTypePieces);
    default: return in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
    }
}

std::wstring Wide(WideView text)
{
    return std::wstring(text.begin(), text.end());
}

// A null unit is refused too, since the C parsers would stop there while the view carries its own
// length. Empty text passes.
bool IsAscii(WideView text)
{
    for (CadenzChar c : text)
        if (c == 0 || c > 0x7F)
            return false;
    return true;
}

void CheckTextForms(FuzzedDataProvider& in, const WideString& text)
{
    const int32_t n = in.ConsumeIntegral<int32_t>();
    char printed[64];
    std::snprintf(printed, sizeof printed, "%d", n);
    FUZZ_CHECK(FormatInteger(n) == WidenAscii(printed));
    // Integers must survive the round trip exactly, whereas "%g" keeps six significant digits. For
    // doubles only the text has to be stable: 0.1234567 prints as "0.123457", and parsing and
    // printing that must give "0.123457" again.
    FUZZ_CHECK(ParseInteger(FormatInteger(n)) == n);

    const double x = AnyDouble(in);
    std::snprintf(printed, sizeof printed, "%g", x);
    FUZZ_CHECK(FormatGeneral(x) == WidenAscii(printed));
    if (std::isfinite(x))
        FUZZ_CHECK(FormatGeneral(ParseDouble(FormatGeneral(x))) == FormatGeneral(x));

    if (!IsAscii(text))
        return;
    const std::wstring wide = Wide(text);
    const long long wide64 = std::wcstoll(wide.c_str(), nullptr, 10);
    // wcstoll saturates at the 64-bit limits and this narrows the result to 32 bits: "2147483648"
    // and a run of twenty nines both become 2147483647.
    const long long clamped = wide64 < INT32_MIN ? INT32_MIN : wide64 > INT32_MAX ? INT32_MAX : wide64;
    FUZZ_CHECK(ParseInteger(text) == clamped);
    FUZZ_CHECK(SameNumber(ParseDouble(text), std::wcstod(wide.c_str(), nullptr)));
}

}  // namespace

// The order of the draws decides what each input byte means, so moving one changes what existing
// corpus entries exercise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const WideString typeString =
        Units(in, in.ConsumeIntegralInRange<size_t>(0, 1100), kTypePieces);
    // Drawn separately from the number of values, so either list can be the shorter one.
    const size_t nameCount = in.ConsumeIntegralInRange<size_t>(0, 12);
    std::vector<Value> values;
    for (size_t i = in.ConsumeIntegralInRange<size_t>(0, 12); i > 0; --i)
        values.push_back(AnyValue(in));
    std::vector<WideString> nameTexts;
    std::vector<const CadenzChar*> names;
    for (size_t i = 0; i < nameCount; ++i)
        nameTexts.push_back(WidenAscii("n" + std::to_string(i)));
    // Pointers are taken only once nameTexts is complete; growth would move short strings and
    // leave earlier pointers dangling.
    for (const WideString& name : nameTexts)
        names.push_back(name.c_str());

    CSlots saved(values);
    std::vector<std::pair<EValueType, size_t>> visits;
    WalkTypeString(typeString.c_str(), names, saved.slots,
                   [&](EValueType type, const WideString& name, const CPresetSlot& slot) {
                       // The number of earlier visits is the index this visit must have, so a
                       // skipped, repeated or reordered entry fails the name or address check
                       // below.
                       const size_t i = visits.size();
                       FUZZ_CHECK(i < names.size() && i < saved.slots.size());
                       FUZZ_CHECK(name == nameTexts[i]);
                       FUZZ_CHECK(&slot == &saved.slots[i]);
                       visits.emplace_back(type, i);
                   });

    enXml root(CADENZ_TEXT("Preset"));
    FUZZ_CHECK(SavePresetValues(nullptr, nullptr, nullptr, &root, names, typeString.c_str(),
                                saved.slots) == 1);

    // Loaded into slots of the same kinds holding other values.
    std::vector<Value> others;
    // The kinds match index for index, so the visits recorded on `saved` also apply to `loaded`.
    for (const Value& v : values) {
        switch (v.index()) {
        case 0: others.emplace_back(int32_t{-7}); break;
        case 1: others.emplace_back(uint32_t{7}); break;
        case 2: others.emplace_back(-7.5f); break;
        case 3: others.emplace_back(-7.25); break;
        case 4: others.emplace_back(WidenAscii("untouched")); break;
        default: others.emplace_back(std::vector<uint8_t>{7, 7, 7});
        }
    }
    CSlots loaded(others);
    LoadPresetValues(nullptr, nullptr, nullptr, &root, names, typeString.c_str(), loaded.slots);

    std::vector<bool> visited(values.size(), false);
    for (const auto& [type, i] : visits) {
        // A visited entry that does not fit stays unmarked and is checked below with the slots the
        // walk never reached.
        if (!Fits(type, values[i].index()))
            continue;
        visited[i] = true;
        switch (values[i].index()) {
        case 0: FUZZ_CHECK(loaded.ints[i] == saved.ints[i]); break;
        case 1: FUZZ_CHECK(loaded.uints[i] == saved.uints[i]); break;
        case 2:
            // The expected value is the saved one after its trip through six-digit text, then
            // narrowed to float; comparing with the saved float itself would fail for 0.1234567f.
            FUZZ_CHECK(SameNumber(loaded.floats[i],
                                  static_cast<float>(ParseDouble(FormatGeneral(saved.floats[i])))));
            break;
        case 3:
            FUZZ_CHECK(SameNumber(loaded.doubles[i], ParseDouble(FormatGeneral(saved.doubles[i]))));
            break;
        case 4: FUZZ_CHECK(loaded.strings[i] == saved.strings[i]); break;
        default: {
            const CByteBlock& a = saved.blocks[i].block;
            const CByteBlock& b = loaded.blocks[i].block;
            // The size check comes first, because the comparison below reads a.m_nSize bytes from
            // both arrays.
            FUZZ_CHECK(b.m_nSize == a.m_nSize);
            FUZZ_CHECK(std::equal(a.m_pData, a.m_pData + a.m_nSize, b.m_pData));
        }
        }
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (visited[i])
            continue;
        switch (values[i].index()) {
        case 0: FUZZ_CHECK(loaded.ints[i] == -7); break;
        case 1: FUZZ_CHECK(loaded.uints[i] == 7); break;
        // Exact comparison works here because -7.5 and -7.25 have exact binary forms.
        case 2: FUZZ_CHECK(loaded.floats[i] == -7.5f); break;
        case 3: FUZZ_CHECK(loaded.doubles[i] == -7.25); break;
        case 4: FUZZ_CHECK(loaded.strings[i] == WidenAscii("untouched")); break;
        default: FUZZ_CHECK(loaded.blocks[i].block.m_nSize == 3);
        }
    }

    // Mostly ASCII, which the C library's parsers are compared on.
    const uint16_t maxUnit = in.ConsumeBool() ? 0x7F : 0xFFFF;
    // The text is drawn before the function body runs, so it may use up the input; the integer and
    // double drawn inside are then zero.
    CheckTextForms(in, Units(in, 80, kNumberPieces, maxUnit));
    return 0;
}
