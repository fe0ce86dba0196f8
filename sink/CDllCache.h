// Libraries kept loaded between uses: taken by path (compared folding A-Z)
// with a use count, given back, and freed by the idle sweep once they stayed
// out of use for a whole sweep period.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

class CDllCache {
public:
    CDllCache() = default;
    // Frees every library still held.
    virtual ~CDllCache();
    CDllCache(const CDllCache&) = delete;
    CDllCache& operator=(const CDllCache&) = delete;

    // The library at `path`, loaded when it is not held yet; null when it
    // cannot be loaded.
    HMODULE GetModule(const char* path);
    // Gives a library back; one the cache does not hold is freed at once.
    void ReleaseModule(HMODULE module);
    // The sweep: frees each library that is out of use and was not used since
    // the last sweep, then starts a new period for the others.
    void FreeIdleModules();
    // Frees every library, in use or not.
    void FreeAllModules();

private:
    struct Entry {
        HMODULE module;
        DWORD useCount;
        bool usedSinceSweep;
        std::string path;
    };

    std::mutex m_lock;
    std::vector<Entry> m_entries;
};
