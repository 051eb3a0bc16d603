// The plug-in's exports, looked up once in the sanitized cadenz.so by name,
// as a host does.
#pragma once

#include "cadenz/registry.h"
#include "support/HostLibrary.h"

// Resolves the exports into a table of typed function pointers that the fuzz targets call through.
// The first Get() loads the library and fills the table, and later calls return the same const
// instance, so inputs share one loaded module.
struct CPlugIn {
    InitializeFn Initialize;
    // Shares Initialize's signature: the record comes back through the last argument, and the
    // targets release it with Free.
    InitializeFn LoadPreset;
    InitializeXmlFn InitializeXml;
    SavePresetFn SavePreset;
    SavePresetXmlFn SavePresetXml;
    CopySettingsFn CopySettings;
    FreeFn Free;
    SetStreamCallBackFn SetStreamCallBack;
    OpenStreamFn OpenStream;
    ProcessStreamFn ProcessStream;
    CloseStreamFn CloseStream;
    // decltype takes the pointer type from the header's declaration without evaluating it, so a
    // target needs no link-time reference to the function.
    decltype(&CadenzRegistryOpen) RegistryOpen;
    decltype(&CadenzRegistryRootKey) RegistryRootKey;
    decltype(&CadenzRegistryClose) RegistryClose;

    // Loaded on the first call, which LoadPlugIn.cpp makes before the
    // first input.
    static const CPlugIn& Get()
    {
        // Declared before the table because statics are destroyed in reverse order: the library
        // object outlives the pointers looked up in it.
        static const HostLibrary library;
        static const CPlugIn plugIn(library);
        return plugIn;
    }

private:
    // The strings are the exported names, so the registry lookups keep the Cadenz prefix that
    // their members drop.
    explicit CPlugIn(const HostLibrary& l)
        : Initialize(l.Get<InitializeFn>("Initialize")),
          LoadPreset(l.Get<InitializeFn>("LoadPreset")),
          InitializeXml(l.Get<InitializeXmlFn>("InitializeXml")),
          SavePreset(l.Get<SavePresetFn>("SavePreset")),
          SavePresetXml(l.Get<SavePresetXmlFn>("SavePresetXml")),
          CopySettings(l.Get<CopySettingsFn>("CopySettings")),
          Free(l.Get<FreeFn>("Free")),
          SetStreamCallBack(l.Get<SetStreamCallBackFn>("SetStreamCallBack")),
          OpenStream(l.Get<OpenStreamFn>("OpenStream")),
          ProcessStream(l.Get<ProcessStreamFn>("ProcessStream")),
          CloseStream(l.Get<CloseStreamFn>("CloseStream")),
          RegistryOpen(l.Get<decltype(&CadenzRegistryOpen)>("CadenzRegistryOpen")),
          RegistryRootKey(l.Get<decltype(&CadenzRegistryRootKey)>("CadenzRegistryRootKey")),
          RegistryClose(l.Get<decltype(&CadenzRegistryClose)>("CadenzRegistryClose"))
    {
    }
};
