// The state: the control values are the host's to keep as port values; the
// plug-in stores the click file, its path mapped by the host.
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "lv2/CadenzPlugin.h"
#include "lv2/Features.h"

namespace cadenz::lv2 {

namespace {

void FreePath(const LV2_Feature* const* features, char* path)
{
    if (const auto* free = Feature<LV2_State_Free_Path>(features, LV2_STATE__freePath))
        free->free_path(free->handle, path);
    else
        std::free(path);
}

}  // namespace

LV2_State_Status CCadenzPlugin::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                     const LV2_Feature* const* features)
{
    if (m_pMap == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    std::string path;
    {
        // The file asked for, loaded or not: a file missing now stays in
        // the session, to load when it is back.
        const std::lock_guard<std::mutex> lock(m_fileMutex);
        const CLoadedClick* file = m_pRestored.load(std::memory_order_acquire);
        if (file == nullptr)
            file = m_pFile.load(std::memory_order_acquire);
        if (file != nullptr)
            path = file->Path();
    }
    const int32_t format = 1;
    const LV2_State_Status marked = store(handle, m_uris.stateFormat, &format, sizeof format,
                                          m_uris.atomInt, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (marked != LV2_STATE_SUCCESS || path.empty())
        return marked;
    // A host can copy or link only a file that is there (lilv names a
    // missing one as if it were in the session folder): one that is gone
    // keeps its full path, to be found when it is back.
    std::error_code ec;
    const bool there = std::filesystem::exists(path, ec);
    const auto* map = there ? Feature<LV2_State_Map_Path>(features, LV2_STATE__mapPath) : nullptr;
    char* mapped = map != nullptr ? map->abstract_path(map->handle, path.c_str()) : nullptr;
    const char* stored = mapped != nullptr ? mapped : path.c_str();
    const LV2_State_Status status =
        store(handle, m_uris.clickFile, stored, std::strlen(stored) + 1, m_uris.atomPath,
              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (mapped != nullptr)
        FreePath(features, mapped);
    return status;
}

LV2_State_Status CCadenzPlugin::Restore(LV2_State_Retrieve_Function retrieve,
                                        LV2_State_Handle handle,
                                        const LV2_Feature* const* features)
{
    if (m_pMap == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* value = retrieve(handle, m_uris.clickFile, &size, &type, &flags);
    if (value == nullptr) {
        // A saved state without a file has none; a preset leaves the file alone.
        if (retrieve(handle, m_uris.stateFormat, &size, &type, &flags) != nullptr)
            Post(CLoadedClick::Failed({}, {}));
        return LV2_STATE_SUCCESS;
    }
    if (type != m_uris.atomPath)
        return LV2_STATE_ERR_BAD_TYPE;
    std::string path(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
    if (const auto* map = Feature<LV2_State_Map_Path>(features, LV2_STATE__mapPath)) {
        if (char* absolute = map->absolute_path(map->handle, path.c_str())) {
            path = absolute;
            FreePath(features, absolute);
        }
    }
    std::unique_ptr<CLoadedClick> file = ReadClick(path);
    if (file == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    Post(std::move(file));
    return LV2_STATE_SUCCESS;
}

// run() takes the file at its next call; one it has not taken yet is
// replaced here, as run() never saw it.
void CCadenzPlugin::Post(std::unique_ptr<CLoadedClick> file)
{
    const std::lock_guard<std::mutex> lock(m_fileMutex);
    delete m_pRestored.exchange(file.release(), std::memory_order_acq_rel);
}

}  // namespace cadenz::lv2
