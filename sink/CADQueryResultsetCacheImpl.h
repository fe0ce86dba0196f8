// The directory cache service: directory records by the address that was
// looked up (case of A-Z ignored), and the addresses known not to be in the
// directory, each for its own time to live. A changed directory setting
// empties it: its answers came from the directory configured before.
#pragma once

#include <cstdint>
#include <map>

#include "base/CRefCountPtr.h"
#include "platform/com/ObjectRoot.h"
#include "rules/STLPred.h"
#include "sink/CADQueryResultsetCacheItem.h"
#include "sink/ServiceInterfaces.h"

class CADQueryResultsetCacheImpl : public CComObjectRootEx<CComMultiThreadModel>, public IADQueryResultsetCache {
public:
    static constexpr const char* kRegistryKey = "Software\\Karvelo\\Ordanza";
    static constexpr const char* kFoundTtlValue = "ADCacheTTL";
    static constexpr const char* kNotFoundTtlValue = "ADNotExistingCacheTTL";
    static constexpr int kDefaultFoundTtl = 180;      // seconds
    static constexpr int kDefaultNotFoundTtl = 300;   // seconds
    // The registry is read again at most this often (process clock).
    static constexpr double kTtlReadIntervalSeconds = 15.0;

    KV_COM_INTERFACES(IADQueryResultsetCache)

    // Reads the two lifetimes from the registry.
    HRESULT FinalConstruct();

    bool Find(const char* key, ISimpleByteArray* receiver) override;
    void Add(const char* key, const BYTE* data, int size) override;

    // Reads the lifetimes unless the last reading is less than 15 s old (or
    // `force`). A value that is missing or not a DWORD keeps the lifetime it
    // had.
    void ReadTimeToLive(bool force);

    int GetFoundTimeToLive();
    int GetNotFoundTimeToLive();
    size_t GetCount();

private:
    using Item = CADQueryResultsetCacheItem;

    // Age in whole seconds as a signed 32-bit number (a clock set back gives
    // a negative age, which counts as live).
    static int AgeOf(const Item& item, int64_t now);
    bool IsExpired(const Item& item, int64_t now) const;
    // Keeps the map to the live entries, so that a stream of new addresses
    // cannot grow it without bound; at most once per second.
    void DropExpired(int64_t now);
    // Empties the map when the directory's configuration changed since it
    // was filled.
    void ForgetAnotherDirectory();

    std::map<CStringA, CRefCountPtr<Item>, STLPred::BinStrNoCaseLess> m_entries;
    int64_t m_lastTtlRead = 0;   // process clock, ms
    int m_foundTtl = kDefaultFoundTtl;
    int m_notFoundTtl = kDefaultNotFoundTtl;
    int64_t m_lastSweep = INT64_MIN;  // wall clock, s
    uint64_t m_directoryGeneration = 0;
};
