// Reads of stored records that notice a damaged image. When an item cannot
// be there in full (the data ran out, or a stored length or size reaches
// past it) or is malformed, the archive is marked failed: the target keeps
// its value, every later read fails too, and the loader can tell that the
// image was damaged (KvMemoryArchive::IsFailed). Intact images read exactly
// as with the archive's own reads.
#pragma once

#include <cstdint>

#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"

namespace ArchiveReads {

void ReadInt(KvMemoryArchive& archive, int32_t& target);
void ReadFlag(KvMemoryArchive& archive, bool& target);
void ReadText(KvMemoryArchive& archive, CStringA& target);

// False once the data is used up or the archive failed: list loaders stop
// there instead of trusting their stored count.
inline bool HasMore(const KvMemoryArchive& archive) { return !archive.IsAtEnd(); }

// Reads a stored count, then calls `readOne()` (returning false to stop) at
// most that many times while data remains: a damaged count never makes a
// loader loop past the data.
template <class ReadOne>
void ReadCountedItems(KvMemoryArchive& archive, ReadOne&& readOne)
{
    int32_t count = 0;
    ReadInt(archive, count);
    for (int32_t i = 0; i < count && HasMore(archive); ++i) {
        if (!readOne())
            break;
    }
}

// A typed object (int type id, then its record) through `create`; null at
// the end of the data, and null with the archive failed for an id the
// factory does not know.
template <class T, class Factory>
CRefCountPtr<T> ReadTyped(KvMemoryArchive& archive, Factory&& create)
{
    if (!HasMore(archive))
        return nullptr;
    int32_t probe = 0;
    const DWORD position = archive.GetPosition();
    ReadInt(archive, probe);
    if (archive.IsFailed())
        return nullptr;
    archive.SetPosition(position);
    return archive.ReadObject<T>(std::forward<Factory>(create));
}

}  // namespace ArchiveReads
