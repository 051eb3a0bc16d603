// Messages of the plug-in: to the host's log when it offers one, else one
// line on standard error as the rest of the module writes them. Only Trace
// may be used on the audio thread (the log's own rule).
#pragma once

#include <lv2/log/log.h>

#include "lv2/Uris.h"

namespace cadenz::lv2 {

enum class ELogLevel { Error, Note, Trace };

class CPluginLog {
public:
    void Attach(const LV2_Log_Log* log, const CUris* uris)
    {
        m_pLog = log;
        m_pUris = uris;
    }

    // A Trace message is dropped when the host has no log.
    [[gnu::format(printf, 3, 4)]] void Print(ELogLevel level, const char* format, ...) const;

private:
    const LV2_Log_Log* m_pLog = nullptr;
    const CUris* m_pUris = nullptr;
};

}  // namespace cadenz::lv2
