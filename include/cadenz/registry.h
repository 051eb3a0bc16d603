/*
 * Cadenz registry stand-in for Linux hosts.
 *
 * On Windows a host hands the preset exports (Initialize, LoadPreset,
 * SavePreset) an open registry key. On Linux the same presets live in a
 * persistent key store, one SQLite file, opened with the functions below;
 * its root key is the CadenzKey to pass as rootKey. The section argument of
 * the exports is then a backslash-separated key path below that root, as
 * on Windows. Key and value names are compared without regard to case
 * (A-Z match a-z), and each save is one transaction: it is stored whole or
 * not at all.
 *
 * Each load reads its preset in one read transaction: it sees the values
 * as one save left them, never some from one save and some from another,
 * even when another process saves meanwhile.
 *
 * A store may be open in several processes at once. A save waits to
 * commit while another save is being written or a load is reading, up to
 * five seconds; if the store is still busy then, the save fails (the
 * export returns 0) and stores nothing. Calls on one store must not
 * overlap.
 */
#ifndef CADENZ_REGISTRY_H
#define CADENZ_REGISTRY_H

#include "cadenz/cadenz.h"

#ifndef _WIN32

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CadenzRegistry_ CadenzRegistry;

/* Open the store for reading only: saves through its root key fail (the
 * exports return 0) and a missing file is not created. */
#define CADENZ_REGISTRY_READ_ONLY 1u

/* Opens the store in the file at path (UTF-8), creating it unless flags
 * hold CADENZ_REGISTRY_READ_ONLY. Returns null when the file cannot be
 * opened or created. */
CADENZ_EXPORT CadenzRegistry* CadenzRegistryOpen(const char* path, uint32_t flags);

/* The root key of the store; valid until CadenzRegistryClose. Never null
 * for an open store. */
CADENZ_EXPORT CadenzKey CadenzRegistryRootKey(CadenzRegistry* registry);

/* Closes the store; its root key must not be used afterwards. Null is
 * ignored. */
CADENZ_EXPORT void CadenzRegistryClose(CadenzRegistry* registry);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */

#endif
