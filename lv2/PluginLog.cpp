/*
 * Sends a formatted message to the host's log or, failing that, to standard error, where Trace
 * messages are left out.
 */
#include "lv2/PluginLog.h"

#include <cstdarg>
#include <cstdio>

namespace cadenz::lv2 {

void CPluginLog::Print(ELogLevel level, const char* format, ...) const
{
    LV2_URID type = 0;
    if (m_pUris != nullptr) {
        type = level == ELogLevel::Error  ? m_pUris->logError
               : level == ELogLevel::Note ? m_pUris->logNote
                                          : m_pUris->logTrace;
    }
    va_list args;
    va_start(args, format);
    // Type 0 means no URIs are attached or the level's URI is unmapped, so the host's log is
    // bypassed.
    if (m_pLog != nullptr && type != 0) {
        m_pLog->vprintf(m_pLog->handle, type, format, args);
    } else if (level != ELogLevel::Trace) {
        std::fputs("cadenz: ", stderr);
        std::vfprintf(stderr, format, args);
        std::fflush(stderr);
    }
    va_end(args);
}

}  // namespace cadenz::lv2
