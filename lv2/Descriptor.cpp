// The library's entry point: one descriptor per plug-in and the C callbacks
// that hand each call to its instance. No exception leaves the library.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstring>
#include <exception>

#include "lv2/CadenzPlugin.h"
#include "lv2/PortTable.h"

namespace {

using cadenz::lv2::CCadenzPlugin;

// The handle is the pointer that Instantiate returned, so the cast back is valid from then until
// Cleanup.
CCadenzPlugin* Self(LV2_Handle handle)
{
    return static_cast<CCadenzPlugin*>(handle);
}

// Both descriptors share this function, so the URI decides which plug-in is meant and with it the
// channel count. Null, for an unknown URI or an exception, tells the host that there is no
// instance.
LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features)
{
    for (const cadenz::lv2::PluginInfo& plugin : cadenz::lv2::Plugins()) {
        if (std::strcmp(plugin.uri, descriptor->URI) != 0)
            continue;
        try {
            return CCadenzPlugin::Create(plugin.channels, rate, features);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return nullptr;
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    Self(handle)->Connect(port, data);
}

void Activate(LV2_Handle handle)
{
    Self(handle)->Activate();
}

void Run(LV2_Handle handle, uint32_t frames)
{
    Self(handle)->Run(frames);
}

// The host owns the instance from Instantiate to this call; the handle is dead afterwards.
void Cleanup(LV2_Handle handle)
{
    delete Self(handle);
}

LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle respondHandle, uint32_t size, const void* data)
{
    // The caller is C code, which an exception must not unwind through, so it becomes a status.
    // Building the message for a path that is too long can throw, for example, as ReadClick()
    // catches only its own.
    try {
        return Self(handle)->Work(respond, respondHandle, size, data);
    } catch (const std::exception&) {
        return LV2_WORKER_ERR_NO_SPACE;
    }
}

LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data)
{
    return Self(handle)->WorkResponse(size, data);
}

LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                      uint32_t, const LV2_Feature* const* features)
{
    // Copying the path and asking the file system can both run out of memory; the host then gets
    // an error status and not an exception.
    try {
        return Self(handle)->Save(store, state, features);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, uint32_t, const LV2_Feature* const* features)
{
    try {
        return Self(handle)->Restore(retrieve, state, features);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* ExtensionData(const char* uri)
{
    // Static because the host keeps the returned pointer beyond this call. The null is the
    // optional end_run callback.
    static const LV2_Worker_Interface worker{Work, WorkResponse, nullptr};
    static const LV2_State_Interface state{Save, Restore};
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &worker;
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

std::array<LV2_Descriptor, 2> MakeDescriptors()
{
    std::array<LV2_Descriptor, 2> descriptors{};
    // Keeps the order of Plugins(), so that table needs at least two entries. The null between Run
    // and Cleanup is the optional deactivate callback.
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        descriptors[i] = {cadenz::lv2::Plugins()[i].uri, Instantiate, ConnectPort, Activate, Run,
                          nullptr, Cleanup, ExtensionData};
    return descriptors;
}

}  // namespace

// A host counts up from 0 until it gets null: 0 and 1 give descriptors, 2 ends the search.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Built on the first call and kept, as hosts hold on to the pointers while the library is
    // loaded.
    static const std::array<LV2_Descriptor, 2> descriptors = MakeDescriptors();
    return index < descriptors.size() ? &descriptors[index] : nullptr;
}
