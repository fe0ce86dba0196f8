// Writing lists of typed objects: the count, then each object as its type
// id and its record. Null entries are left out of both.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/KvMemoryArchive.h"

namespace ArchiveWrites {

template <class List>
void WriteCountedObjects(KvMemoryArchive& archive, const List& list)
{
    const auto count = std::count_if(list.begin(), list.end(), [](const auto& item) { return !item.IsNull(); });
    archive.WriteInt(static_cast<int32_t>(count));
    for (const auto& item : list) {
        if (item)
            archive.WriteObject(item);
    }
}

}  // namespace ArchiveWrites
