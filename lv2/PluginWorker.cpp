// The plug-in's non-real-time half: streams and click files are made and
// freed here, on the host's worker, and handed to run() as plain messages.
#include <cstring>
#include <exception>
#include <string>

#include "lv2/CadenzPlugin.h"

namespace cadenz::lv2 {

// Exceptions end here, so Work() and Restore() test for null. A file that merely cannot be used
// comes back as an object that carries its problem.
std::unique_ptr<CLoadedClick> CCadenzPlugin::ReadClick(const std::string& path) const
{
    std::unique_ptr<CLoadedClick> file;
    try {
        file = CLoadedClick::Read(path, m_nRate);
    } catch (const std::exception&) {
        m_log.Print(ELogLevel::Error, "Not enough memory for the click file! (%s)\n", path.c_str());
        return nullptr;
    }
    if (!file->Loaded())
        m_log.Print(ELogLevel::Error, "%s\n", file->Problem().c_str());
    return file;
}

LV2_Worker_Status CCadenzPlugin::Work(LV2_Worker_Respond_Function respond,
                                      LV2_Worker_Respond_Handle handle, uint32_t size,
                                      const void* data)
{
    if (size < sizeof(WorkMessage))
        return LV2_WORKER_ERR_UNKNOWN;
    // Copied before anything answers: a host may run the worker inside
    // run() and reuse the buffer for the next request.
    WorkMessage message;
    std::memcpy(&message, data, sizeof message);

    switch (message.kind) {
    case EWork::OpenEffect:
    case EWork::RestartEffect: {
        // This may be null when no stream could be opened. The reply is sent all the same, so that
        // run()'s side learns of the failure.
        EffectPtr effect =
            OpenEffect(message.quality, m_nRate, static_cast<uint16_t>(m_nChannels), m_bank.Silence());
        const WorkMessage reply{message.kind == EWork::OpenEffect ? EWork::EffectReady
                                                                  : EWork::RestartReady,
                                message.quality, effect.get()};
        // Ownership passes only once the host has accepted the reply. If it refuses, the pointer
        // still owns the stream and frees it here on the worker.
        if (respond(handle, sizeof reply, &reply) == LV2_WORKER_SUCCESS)
            effect.release();
        return LV2_WORKER_SUCCESS;
    }
    case EWork::LoadFile: {
        const char* text = static_cast<const char*>(data) + sizeof message;
        // The path follows the message in the same buffer. With 6 bytes after it, "a.wav" and its
        // terminator give 5 characters, and the bound holds even without a terminator.
        const std::string path(text, strnlen(text, size - sizeof message));
        std::unique_ptr<CLoadedClick> file = ReadClick(path);
        // A null object here means that memory ran out, and WorkResponse() reports it as that.
        const WorkMessage reply{EWork::FileReady, 0.0, file.get()};
        if (respond(handle, sizeof reply, &reply) == LV2_WORKER_SUCCESS)
            file.release();
        return LV2_WORKER_SUCCESS;
    }
    case EWork::PathTooLong: {
        // The request carries only the byte count, not the path, so the path stays empty and the
        // message gets no brackets.
        std::unique_ptr<CLoadedClick> file = CLoadedClick::Failed({}, PathTooLong(message.bytes));
        m_log.Print(ELogLevel::Error, "%s\n", file->Problem().c_str());
        const WorkMessage reply{EWork::FileReady, 0.0, file.get()};
        if (respond(handle, sizeof reply, &reply) == LV2_WORKER_SUCCESS)
            file.release();
        return LV2_WORKER_SUCCESS;
    }
    case EWork::FreeEffect:
        // The unnamed EffectPtr takes ownership and is destroyed at the end of this statement,
        // which frees the stream with the pointer's own deleter.
        EffectPtr(static_cast<CCadenzProcessor*>(message.object));
        return LV2_WORKER_SUCCESS;
    case EWork::FreeFile: {
        // Save() copies the path under the same lock, so the file cannot vanish halfway through
        // the copy.
        const std::lock_guard<std::mutex> lock(m_fileMutex);
        delete static_cast<CLoadedClick*>(message.object);
        return LV2_WORKER_SUCCESS;
    }
    default:
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

LV2_Worker_Status CCadenzPlugin::WorkResponse(uint32_t size, const void* data)
{
    if (size < sizeof(WorkMessage))
        return LV2_WORKER_ERR_UNKNOWN;
    WorkMessage message;
    // Copied because the host's buffer need not be aligned for a WorkMessage.
    std::memcpy(&message, data, sizeof message);
    if (message.kind == EWork::EffectReady) {
        // Cleared for a failure too, as the request has been answered either way.
        m_bQualityPending = false;
        if (message.object == nullptr)
            m_dFailedQuality = message.quality;
        else
            InstallEffect(EffectPtr(static_cast<CCadenzProcessor*>(message.object)), message.quality);
    } else if (message.kind == EWork::RestartReady) {
        // Unlike the branch above, null is not sorted out here, so Restarted() has to accept an
        // empty pointer.
        Restarted(EffectPtr(static_cast<CCadenzProcessor*>(message.object)), message.quality);
    } else if (message.kind == EWork::FileReady) {
        // Either way the host hears which file is in use and what failed.
        if (message.object != nullptr) {
            TakeFile(static_cast<CLoadedClick*>(message.object), false);
        } else {
            // There is no CLoadedClick to carry a message, so a fixed text is set directly, which
            // needs no allocation on this thread.
            SetProblem("Not enough memory for the click file!");
            m_bNotifyFile = true;
        }
    }
    return LV2_WORKER_SUCCESS;
}

}  // namespace cadenz::lv2
