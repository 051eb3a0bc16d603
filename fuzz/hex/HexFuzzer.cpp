// Hexadecimal bytes and the profile's structure encoding: arbitrary text
// decoded into buffers of any capacity, and arbitrary bytes encoded and
// decoded again.
//
// Properties: nothing is written past a buffer's capacity; encoding then
// decoding gives the bytes back, in either letter case; a structure is
// read only when its text is exactly the encoding of the bytes read.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/ScratchDir.h"
#include "platform/posix/ProfileFile.h"
#include "presets/HexBytes.h"

namespace {

WideString TextOfUnits(const std::vector<uint16_t>& units)
{
    return WideString(units.begin(), units.end());
}

WideString Upper(WideString text)
{
    for (CadenzChar& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<CadenzChar>(c - 'a' + 'A');
    return text;
}

WideString Lower(WideString text)
{
    for (CadenzChar& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<CadenzChar>(c - 'A' + 'a');
    return text;
}

// Hexadecimal digits most of the time, so that whole encodings occur.
std::vector<uint16_t> HexLikeUnits(FuzzedDataProvider& in, size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEFabcdef";
    std::vector<uint16_t> units;
    for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        if (in.ConsumeProbability<float>() < 0.9f)
            units.push_back(static_cast<uint16_t>(kDigits[in.ConsumeIntegralInRange(0, 21)]));
        else
            units.push_back(in.ConsumeIntegral<uint16_t>());
    }
    return units;
}

void DecodeIntoExactBuffer(WideView text, int32_t capacity)
{
    // An array of exactly the capacity, so that the sanitizer sees any
    // write past it.
    const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[room == 0 ? 1 : room]);
    const int32_t written = DecodeHex(text, room == 0 ? nullptr : bytes.get(), capacity);
    FUZZ_CHECK(written >= 0);
    FUZZ_CHECK(static_cast<size_t>(written) <= room);
    FUZZ_CHECK(static_cast<size_t>(written) <= text.size() / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);

    // Arbitrary text into any capacity.
    const WideString text = TextOfUnits(HexLikeUnits(in, in.ConsumeIntegralInRange<size_t>(0, 600)));
    DecodeIntoExactBuffer(text, in.ConsumeIntegralInRange<int32_t>(-4, 320));
    DecodeIntoExactBuffer(text, static_cast<int32_t>(text.size() / 2));

    // Bytes there and back.
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 300));
    const auto count = static_cast<int32_t>(bytes.size());
    const WideString hex = EncodeHex(bytes.data(), count);
    FUZZ_CHECK(hex.size() == bytes.size() * 2);
    FUZZ_CHECK(hex == Upper(hex));
    for (const WideString& form : {hex, Lower(hex)}) {
        std::vector<uint8_t> back(bytes.size() + 1, 0xA5);
        FUZZ_CHECK(DecodeHex(form, back.data(), count) == count);
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), back.begin()));
        FUZZ_CHECK(back[bytes.size()] == 0xA5);
    }
    FUZZ_CHECK(EncodeHex(bytes.data(), -in.ConsumeIntegralInRange(0, 5)).empty());

    // The structure encoding, in a profile that is never flushed.
    CProfileFile profile(FromUtf8(CScratchDir::Get().File("never-written.ini")), CADENZ_TEXT("S"));
    profile.WriteStruct(CADENZ_TEXT("Bytes"), bytes.data(), static_cast<uint32_t>(count));
    const WideString encoded = CProfileFile::EncodeStruct(bytes.data(), static_cast<uint32_t>(count));
    FUZZ_CHECK(encoded.size() == hex.size() + 2 && encoded.substr(0, hex.size()) == hex);
    {
        std::vector<uint8_t> back(bytes.size() + 1, 0x5A);
        FUZZ_CHECK(profile.ReadStruct(CADENZ_TEXT("Bytes"), back.data(), static_cast<uint32_t>(count)));
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), back.begin()));
        FUZZ_CHECK(back[bytes.size()] == 0x5A);
    }
    for (uint32_t other : {static_cast<uint32_t>(count) + 1, static_cast<uint32_t>(count) - 1}) {
        if (count == 0 && other > 1)
            continue;
        std::vector<uint8_t> back(other + 1);
        FUZZ_CHECK(!profile.ReadStruct(CADENZ_TEXT("Bytes"), back.data(), other));
    }

    // Arbitrary text as a stored structure of any length.
    profile.WriteText(CADENZ_TEXT("Text"), text);
    const uint32_t wanted = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    std::unique_ptr<uint8_t[]> read(new uint8_t[wanted == 0 ? 1 : wanted]);
    if (profile.ReadStruct(CADENZ_TEXT("Text"), read.get(), wanted)) {
        // As the profile holds it: one line, trimmed, one pair of quotes off.
        WideView stored = TrimSpaces(WideView(text).substr(0, text.find_first_of(CADENZ_TEXT("\r\n"))));
        if (stored.size() > 1 && (stored.front() == '"' || stored.front() == '\'') &&
            stored.back() == stored.front())
            stored = stored.substr(1, stored.size() - 2);
        FUZZ_CHECK(Upper(WideString(stored)) == CProfileFile::EncodeStruct(read.get(), wanted));
    }

    CProfileFile::ParseProfileInteger(text);
    return 0;
}
