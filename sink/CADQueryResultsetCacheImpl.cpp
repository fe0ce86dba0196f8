/*
 * Caches directory answers by the looked-up address, under the object lock. Add stamps each item
 * with wall-clock seconds, and Find hands back its bytes until the item's lifetime runs out. The
 * lifetimes come from two registry values, read again at most every 15 s of process time, and a
 * not-found item uses its own lifetime. Find and Add both check the directory generation first and
 * empty the map when it moved, so no answer outlives the configuration it came from. Add also
 * sweeps out expired items before it inserts.
 */
#include "sink/CADQueryResultsetCacheImpl.h"

#include "platform/adsi/DirectoryBackends.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Clock.h"
#include "rules/ad/ISimpleByteArray.h"

namespace {

int64_t ProcessMilliseconds()
{
    return static_cast<int64_t>(Platform::GetClock().ProcessMilliseconds());
}

}  // namespace

HRESULT CADQueryResultsetCacheImpl::FinalConstruct()
{
    m_directoryGeneration = Adsi::GetDirectoryGeneration();
    // Forced, because m_lastTtlRead starts at 0: an unforced call in the first 15 s of the process
    // clock would be skipped and keep the defaults.
    ReadTimeToLive(true);
    return S_OK;
}

void CADQueryResultsetCacheImpl::ReadTimeToLive(bool force)
{
    ObjectLock lock(this);
    const int64_t now = ProcessMilliseconds();
    if (!force) {
        // Same millisecond or a clock that went back: read, as after 15 s.
        const double elapsed = static_cast<double>(now - m_lastTtlRead) / 1000.0;
        // Example: last read at 10000 ms; at 22000 ms the elapsed time is 12 s and the read is
        // skipped, while at 26000 ms it is 16 s and the registry is read.
        if (elapsed > 0 && elapsed < kTtlReadIntervalSeconds)
            return;
    }
    m_lastTtlRead = now;
    DWORD value = 0;
    if (Platform::ReadRegistryDword(Platform::RegistryHive::Machine, kRegistryKey, kFoundTtlValue, value))
        m_foundTtl = static_cast<int>(value);
    if (Platform::ReadRegistryDword(Platform::RegistryHive::Machine, kRegistryKey, kNotFoundTtlValue, value))
        m_notFoundTtl = static_cast<int>(value);
}

int CADQueryResultsetCacheImpl::AgeOf(const Item& item, int64_t now)
{
    // Only the low 32 bits are kept, then read as signed. Example: created 1000, now 900 gives
    // -100, so the item is not expired.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(now - item.GetCreated())));
}

bool CADQueryResultsetCacheImpl::IsExpired(const Item& item, int64_t now) const
{
    // Strictly greater: with a 180 s lifetime, an item made at 1000 is still found at 1180 and is
    // expired at 1181.
    return AgeOf(item, now) > (item.IsNotFound() ? m_notFoundTtl : m_foundTtl);
}

bool CADQueryResultsetCacheImpl::Find(const char* key, ISimpleByteArray* receiver)
{
    if (!key)
        return false;
    ObjectLock lock(this);
    ForgetAnotherDirectory();
    const auto entry = m_entries.find(CStringA(key));
    if (entry == m_entries.end())
        return false;
    const CRefCountPtr<Item> item = entry->second;
    ReadTimeToLive(false);
    // An expired item is erased on the spot, so Find also shrinks the map between sweeps.
    if (IsExpired(*item, static_cast<int64_t>(Platform::Time()))) {
        m_entries.erase(entry);
        return false;
    }
    // A not-found item answers true and appends nothing; a null receiver only tests whether the
    // key is present.
    if (receiver && !item->IsNotFound())
        receiver->Append(item->GetData(), static_cast<int>(item->GetSize()));
    return true;
}

void CADQueryResultsetCacheImpl::Add(const char* key, const BYTE* data, int size)
{
    if (!key)
        return;
    ObjectLock lock(this);
    ForgetAnotherDirectory();
    const auto now = static_cast<int64_t>(Platform::Time());
    DropExpired(now);
    // Replaces any entry whose key differs only in the case of A-Z, because the map's comparator
    // treats those keys as equal.
    m_entries[CStringA(key)] = CRefCountPtr<Item>(new Item(data, size, now));
}

void CADQueryResultsetCacheImpl::ForgetAnotherDirectory()
{
    const uint64_t generation = Adsi::GetDirectoryGeneration();
    if (generation == m_directoryGeneration)
        return;
    m_directoryGeneration = generation;
    m_entries.clear();
}

void CADQueryResultsetCacheImpl::DropExpired(int64_t now)
{
    // The sweep runs at most once per wall-clock second: a second Add in the same second skips it.
    if (now == m_lastSweep)
        return;
    m_lastSweep = now;
    std::erase_if(m_entries, [&](const auto& entry) { return IsExpired(*entry.second, now); });
}

int CADQueryResultsetCacheImpl::GetFoundTimeToLive()
{
    ObjectLock lock(this);
    return m_foundTtl;
}

int CADQueryResultsetCacheImpl::GetNotFoundTimeToLive()
{
    ObjectLock lock(this);
    return m_notFoundTtl;
}

size_t CADQueryResultsetCacheImpl::GetCount()
{
    ObjectLock lock(this);
    return m_entries.size();
}
