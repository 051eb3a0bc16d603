// Writes the cross-build profile fixture with this build's profile calls:
//   presets_fixture_writer OUTPUT.ini [beyond-code-page]
// The second word picks a file name outside code page 1252. The file is
// replaced, not merged.
#include <cstdio>
#include <filesystem>

#include "presets/PresetStore.h"
#include "tests/presets/ProfileFixture.h"

#ifdef _WIN32
namespace {
WideString Word(const wchar_t* text)
{
    return text;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
#else
namespace {
WideString Word(const char* text)
{
    return WidenAscii(text);
}
}  // namespace

int main(int argc, char** argv)
#endif
{
    const bool beyond = argc == 3 && Word(argv[2]) == CADENZ_TEXT("beyond-code-page");
    if (argc != 2 && !beyond) {
        std::fputs("usage: presets_fixture_writer OUTPUT.ini [beyond-code-page]\n", stderr);
        return 2;
    }
    const std::filesystem::path output = std::filesystem::absolute(argv[1]);
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
#ifdef _WIN32
    const WideString path = output.wstring();
#else
    const WideString path = output.u16string();
#endif
    ProfileFixture fixture(beyond ? ProfileFixture::kFileNameBeyondCodePage
                                  : ProfileFixture::kFileName);
    const auto slots = fixture.Slots();
    SavePresetValues(path.c_str(), ProfileFixture::kSection, nullptr, nullptr,
                     ProfileFixture::kNames, ProfileFixture::kTypes, slots);
    return std::filesystem::exists(output) ? 0 : 1;
}
