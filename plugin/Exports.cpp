// The exported functions of the stream and the record: thin C wrappers over
// the core, each behind the guard.
#include "cadenz/cadenz.h"
#include "core/BufferDescriptor.h"
#include "core/Layout.h"
#include "plugin/GuardedExport.h"
#include "plugin/SettingsRecord.h"
#include "plugin/StreamFrame.h"

extern "C" {

CADENZ_EXPORT int32_t CADENZ_CALL PlugInInfo(CadenzPlugInInfo* info)
{
    return GuardedExport(0, [&] {
        // The caller must fill in cbSize beforehand; any other size means a different structure
        // layout, and the call returns 0 with nothing written.
        if (info->cbSize != sizeof(CadenzPlugInInfo))
            return 0;
        FillPlugInInfo(*info);
        return 1;
    });
}

CADENZ_EXPORT int32_t CADENZ_CALL CopySettings(CadenzSettings** copy,
                                               const CadenzSettings* settings)
{
    *copy = nullptr;
    // The result pointer is cleared before the guarded body runs, so an exception leaves the host
    // with null and not a stale pointer.
    return GuardedExport(0, [&] {
        *copy = CopySettingsRecord(*settings);
        return *copy != nullptr ? 1 : 0;
    });
}

CADENZ_EXPORT void CADENZ_CALL Free(CadenzSettings* settings)
{
    GuardedExport([&] { FreeSettingsRecord(settings); });
}

CADENZ_EXPORT int32_t CADENZ_CALL SetStreamCallBack(CadenzStreamCallBack callBack,
                                                    uintptr_t data,
                                                    CadenzSettings* settings)
{
    return GuardedExport(0, [&] {
        // ProcessStreamBlock calls this function for every piece it fetches, so it must be set
        // before the first block is processed.
        settings->StreamCallBack = callBack;
        settings->StreamCallBackData = data;
        return 1;
    });
}

// A block that fails part way counts as no frames done.
CADENZ_EXPORT int32_t CADENZ_CALL ProcessStream(CadenzBufferDescriptor* buffer,
                                                CadenzSettings* settings)
{
    return GuardedExport(0, [&] {
        // The result is the frame count that ProcessStreamBlock also stores in the block.
        return ProcessStreamBlock(CBufferDescriptor::FromHost(buffer), *settings);
    });
}

// Ends only the stream: the record stays allocated until Free, and closing again deletes a null
// effect and still returns 1.
CADENZ_EXPORT int32_t CADENZ_CALL CloseStream(CadenzSettings* settings)
{
    return GuardedExport(0, [&] { return CloseStreamEffect(*settings); });
}

}  // extern "C"
