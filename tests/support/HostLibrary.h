// Loads the built plug-in library the way a host does and looks its
// exports up by name.
#pragma once

#include <stdexcept>
#include <string>

#include "cadenz/cadenz.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

class HostLibrary {
public:
    HostLibrary() : HostLibrary(nullptr) {}
    // A test build of the module at `path` (on win32 a name in bin/).
    explicit HostLibrary(const char* path)
    {
#ifdef _WIN32
        m_handle = path != nullptr ? LoadLibraryA(path) : LoadLibraryW(L"cadenz.dll");
#else
        m_handle = dlopen(path != nullptr ? path : CADENZ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
        if (m_handle == nullptr)
            throw std::runtime_error("cannot load the plug-in library");
    }
    ~HostLibrary()
    {
#ifdef _WIN32
        FreeLibrary(m_handle);
#else
        dlclose(m_handle);
#endif
    }
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Null when the library does not export the name.
    void* Find(const char* name) const
    {
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(m_handle, name));
#else
        return dlsym(m_handle, name);
#endif
    }

    template <typename Fn>
    Fn Get(const char* name) const
    {
        void* symbol = Find(name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(symbol);
    }

private:
#ifdef _WIN32
    HMODULE m_handle = nullptr;
#else
    void* m_handle = nullptr;
#endif
};

// The exports as function pointer types, as a host declares them.
using PlugInInfoFn = int32_t(CADENZ_CALL*)(CadenzPlugInInfo*);
using InitializeFn = int32_t(CADENZ_CALL*)(const CadenzChar*, const CadenzChar*, CadenzKey,
                                            CadenzSettings**);
using InitializeXmlFn = int32_t(CADENZ_CALL*)(CadenzXmlNode*, CadenzSettings**);
using SavePresetFn = int32_t(CADENZ_CALL*)(const CadenzChar*, const CadenzChar*, CadenzKey,
                                            CadenzSettings*);
using SavePresetXmlFn = int32_t(CADENZ_CALL*)(CadenzXmlNode*, CadenzSettings*);
using CopySettingsFn = int32_t(CADENZ_CALL*)(CadenzSettings**, const CadenzSettings*);
using FreeFn = void(CADENZ_CALL*)(CadenzSettings*);
using CreateSettingsWindowFn = CadenzWindow(CADENZ_CALL*)(CadenzWindow, CadenzSettings*);
using SetStreamCallBackFn = int32_t(CADENZ_CALL*)(CadenzStreamCallBack, uintptr_t,
                                                   CadenzSettings*);
using OpenStreamFn = int32_t(CADENZ_CALL*)(CadenzSettings*, const CadenzStreamInfo*);
using ProcessStreamFn = int32_t(CADENZ_CALL*)(CadenzBufferDescriptor*, CadenzSettings*);
using CloseStreamFn = int32_t(CADENZ_CALL*)(CadenzSettings*);
