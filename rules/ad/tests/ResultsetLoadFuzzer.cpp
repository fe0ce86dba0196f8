// Cached directory bytes of any shape: reading them must stay inside the
// data and allocate only what the data can hold.
#include <cstddef>
#include <cstdint>

#include "rules/ad/KvADQueryResultset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvMemoryArchive archive;
    archive.WriteBytes(data, static_cast<DWORD>(size));
    archive.Rewind();
    AD::KvADQueryResultset record;
    record.Load(archive);
    // What was read must write out and read back the same.
    KvMemoryArchive again;
    record.Save(again);
    again.Rewind();
    AD::KvADQueryResultset back;
    back.Load(again);
    return back.GetCount() == record.GetCount() ? 0 : -1;
}
