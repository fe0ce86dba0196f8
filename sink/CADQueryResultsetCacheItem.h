// One cached directory answer: the record's bytes as the directory code
// stored them, or no bytes for "not in the directory", with its birth time.
#pragma once

#include <cstdint>

#include "base/KvSimpleArrayT.h"

class CADQueryResultsetCacheItem : public KvSimpleArrayT<BYTE> {
public:
    // A copy of the bytes; null data or a size of 0 or less makes a
    // "not in the directory" item.
    CADQueryResultsetCacheItem(const BYTE* data, int size, int64_t created)
        : KvSimpleArrayT<BYTE>(data && size > 0 ? data : nullptr, data && size > 0 ? static_cast<DWORD>(size) : 0),
          m_created(created)
    {
    }

    int64_t GetCreated() const { return m_created; }
    bool IsNotFound() const { return GetSize() == 0; }

private:
    int64_t m_created;  // seconds since 1970, UTC
};
