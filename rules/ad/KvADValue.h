// A typed, multi-valued directory attribute value. The four kinds share one
// byte form (used by the directory cache and by property criteria):
//   int version 1, int element count n, n elements of the kind.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"

namespace AD {

enum KvADValueType : int {
    ADValueNone = 0,  // no value (a criterion stored without one)
    ADValueString = 1,
    ADValueInteger = 2,
    ADValueTime = 3,
    ADValueBinary = 4,
};

class KvADValue : public CRefCountedT<FreeThreadedModel> {
public:
    ~KvADValue() override;

    virtual int GetValueType() const = 0;
    virtual void Save(KvMemoryArchive& archive) const = 0;
    // Clears the elements, then reads a value body. Stops at the end of the
    // data whatever count is stored.
    virtual void Load(KvMemoryArchive& archive) = 0;
    // The element texts joined by " ;", leaving out the ones the kind drops.
    virtual CStringW ToString() const = 0;

    // The typed-object form: type id, then the body.
    int GetTypeId() const { return GetValueType(); }
};

using KvADValuePtr = CRefCountPtr<KvADValue>;

// An empty value of the kind, null for an id outside 1-4.
KvADValue* CreateADValue(int typeId);

// Reads a typed value (type id, body). Null at the end of the data or for
// an unknown id, which also marks the archive failed: the bytes after it
// cannot be read in step.
KvADValuePtr ReadADValue(KvMemoryArchive& archive);

// Appends `item` to `text` with " ;" before it when `text` is not empty.
void AppendElementText(CStringW& text, const CStringW& item);

// Reads a value body: the head (version, count), then `readElement` (which
// returns false to stop) for each stored element while the data lasts. A
// damaged count cannot make it outrun the data: a read that takes no byte
// ends it and marks the archive failed.
template <class ReadElement>
void ReadValueBody(KvMemoryArchive& archive, ReadElement&& readElement)
{
    if (archive.IsAtEnd())
        return;
    int32_t version = 0;
    int32_t count = 0;
    archive.ReadValue(version).ReadValue(count);
    for (int32_t i = 0; i < count && !archive.IsAtEnd(); ++i) {
        const DWORD before = archive.GetPosition();
        if (!readElement() || archive.GetPosition() == before) {
            archive.SetFailed();
            return;
        }
    }
}

// Reads one stored int; false, nothing read, when fewer bytes than an int
// item are left.
bool ReadIntItem(KvMemoryArchive& archive, int32_t& value);

}  // namespace AD
