// The exported functions: thin C wrappers over the core. No C++ exception
// leaves them.
#include "cadenz/cadenz.h"
#include "plugin/BufferDescriptor.h"
#include "plugin/Layout.h"
#include "plugin/SettingsRecord.h"
#include "plugin/StreamFrame.h"

extern "C" {

CADENZ_EXPORT int32_t CADENZ_CALL PlugInInfo(CadenzPlugInInfo* info)
{
    if (info->cbSize != sizeof(CadenzPlugInInfo))
        return 0;
    FillPlugInInfo(*info);
    return 1;
}

CADENZ_EXPORT int32_t CADENZ_CALL CopySettings(CadenzSettings** copy,
                                               const CadenzSettings* settings)
{
    *copy = CopySettingsRecord(*settings);
    return *copy != nullptr ? 1 : 0;
}

CADENZ_EXPORT void CADENZ_CALL Free(CadenzSettings* settings)
{
    FreeSettingsRecord(settings);
}

CADENZ_EXPORT int32_t CADENZ_CALL SetStreamCallBack(CadenzStreamCallBack callBack,
                                                    uintptr_t data,
                                                    CadenzSettings* settings)
{
    settings->StreamCallBack = callBack;
    settings->StreamCallBackData = data;
    return 1;
}

CADENZ_EXPORT int32_t CADENZ_CALL ProcessStream(CadenzBufferDescriptor* buffer,
                                                CadenzSettings* settings)
{
    try {
        return ProcessStreamBlock(CBufferDescriptor::FromHost(buffer), *settings);
    } catch (...) {  // out of memory, or anything else: none may reach the host
        return 0;
    }
}

CADENZ_EXPORT int32_t CADENZ_CALL CloseStream(CadenzSettings* settings)
{
    return CloseStreamEffect(*settings);
}

}  // extern "C"
