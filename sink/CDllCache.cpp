/*
 * Keeps loaded libraries in a vector guarded by one mutex. GetModule matches an entry by path,
 * folding A-Z; ReleaseModule matches it by handle. Each release sets a flag as well as lowering
 * the use count. FreeIdleModules frees an entry only when its count is zero and it saw a whole
 * sweep period with no release.
 */
#include "sink/CDllCache.h"

#include <algorithm>

#include "platform/win32/CStringT.h"
#include "platform/win32/Module.h"

CDllCache::~CDllCache()
{
    FreeAllModules();
}

HMODULE CDllCache::GetModule(const char* path)
{
    if (!path)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    // A linear search; a match adds one use and does not load the library again.
    for (Entry& entry : m_entries)
        if (Platform::CompareNoCase<char>(entry.path, path) == 0) {
            ++entry.useCount;
            return entry.module;
        }
    HMODULE module = LoadLibraryA(path);
    // A failed load records nothing, so the next call for that path tries to load it again.
    if (module)
        m_entries.push_back(Entry{module, 1, true, path});
    return module;
}

void CDllCache::ReleaseModule(HMODULE module)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.module == module; });
    if (it == m_entries.end()) {
        FreeLibrary(module);
        return;
    }
    // The count stops at zero when a library is given back more often than it was taken.
    if (it->useCount > 0)
        --it->useCount;
    it->usedSinceSweep = true;
}

void CDllCache::FreeIdleModules()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Example: released between sweeps, the next sweep only clears the flag; the sweep after
        // that frees the library if nobody took it meanwhile.
        if (it->useCount == 0 && !it->usedSinceSweep) {
            FreeLibrary(it->module);
            it = m_entries.erase(it);
        } else {
            it->usedSinceSweep = false;
            ++it;
        }
    }
}

void CDllCache::FreeAllModules()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Entry& entry : m_entries)
        FreeLibrary(entry.module);
    m_entries.clear();
}
