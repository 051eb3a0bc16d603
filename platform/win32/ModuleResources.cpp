#include "platform/ModuleResources.h"

#include <windows.h>

#include <string>

namespace {

// The module finds itself by its file name, so it must be installed as
// cadenz.dll; under any other name the lookups run in the host's executable.
HMODULE ModuleHandle()
{
    return GetModuleHandleW(L"cadenz.dll");
}

}  // namespace

bool FindModuleResource(uint16_t number, const char* type, ModuleResourceBytes& bytes)
{
    std::wstring typeName;
    for (const char* c = type; *c != '\0'; ++c)
        typeName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));

    HMODULE module = ModuleHandle();
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(number), typeName.c_str());
    if (info == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(module, info);
    if (loaded == nullptr)
        return false;
    // Resources stay mapped with the module; FreeResource is a no-op on
    // Win32, so there is nothing to release.
    const void* data = LockResource(loaded);
    if (data == nullptr)
        return false;
    bytes.data = static_cast<const uint8_t*>(data);
    bytes.size = SizeofResource(module, info);
    return true;
}

std::basic_string<CadenzChar> LoadModuleString(uint32_t id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ModuleHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return {};
    return std::basic_string<CadenzChar>(text, static_cast<std::size_t>(length));
}
