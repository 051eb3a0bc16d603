// Writes the cross-build profile fixture with this build's profile calls:
//   presets_fixture_writer OUTPUT.ini
// The file is replaced, not merged.
#include <cstdio>
#include <filesystem>

#include "presets/PresetStore.h"
#include "tests/presets/ProfileFixture.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
    if (argc != 2) {
        std::fputs("usage: presets_fixture_writer OUTPUT.ini\n", stderr);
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
    ProfileFixture fixture;
    const auto slots = fixture.Slots();
    SavePresetValues(path.c_str(), ProfileFixture::kSection, nullptr, nullptr,
                     ProfileFixture::kNames, ProfileFixture::kTypes, slots);
    return std::filesystem::exists(output) ? 0 : 1;
}
