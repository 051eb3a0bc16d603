// The host's way to the registry stand-in (include/cadenz/registry.h).
#include "cadenz/registry.h"

#include <memory>

#include "platform/posix/RegistryStore.h"

// Owns the store; the root key handed to the host is only the address of what is held here.
struct CadenzRegistry_ {
    std::unique_ptr<CRegistryStore> store;
};

extern "C" {

CADENZ_EXPORT CadenzRegistry* CadenzRegistryOpen(const char* path, uint32_t flags)
{
    if (path == nullptr)
        return nullptr;
    // An exception must not cross the C boundary, so a throw becomes null, like a failed open.
    try {
        std::unique_ptr<CRegistryStore> store =
            CRegistryStore::Open(path, (flags & CADENZ_REGISTRY_READ_ONLY) != 0);
        if (store == nullptr)
            return nullptr;
        return new CadenzRegistry_{std::move(store)};
    } catch (...) {
        return nullptr;
    }
}

CADENZ_EXPORT CadenzKey CadenzRegistryRootKey(CadenzRegistry* registry)
{
    return reinterpret_cast<CadenzKey>(registry->store.get());
}

CADENZ_EXPORT void CadenzRegistryClose(CadenzRegistry* registry)
{
    // Closes the database too, so root keys from this registry end here.
    delete registry;
}

}  // extern "C"
