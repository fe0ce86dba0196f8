// A memory archive that the directory cache fills through ISimpleByteArray,
// then read back as a result set.
//
// The COM count and the archive's own count are the same counter, so the
// object may be held through CComPtr<ISimpleByteArray> or
// CRefCountPtr<CSimpleByteArrayImpl> alike. It never keeps its module loaded.
#pragma once

#include "base/KvMemoryArchive.h"
#include "rules/ad/ISimpleByteArray.h"

namespace AD {

class CSimpleByteArrayImpl final : public KvMemoryArchive, public ISimpleByteArray {
public:
    CSimpleByteArrayImpl();
    ~CSimpleByteArrayImpl() override;

    ULONG AddRef() override { return static_cast<ULONG>(KvMemoryArchive::AddRef()); }
    ULONG Release() override { return static_cast<ULONG>(KvMemoryArchive::Release()); }
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // Writes at the position (the end, for a new object) and moves past.
    HRESULT Append(const BYTE* data, int size) override;
};

}  // namespace AD
