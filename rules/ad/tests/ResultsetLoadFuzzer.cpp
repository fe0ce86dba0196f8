// Cached directory bytes of any shape: reading them must stay inside the
// data and allocate only what the data can hold, and what was read must
// write out and read back the same. A mismatch traps, so the fuzzer (and
// the test that replays inputs through it) reports it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rules/ad/KvADQueryResultset.h"

namespace {

bool SameBytes(const KvMemoryArchive& left, const KvMemoryArchive& right)
{
    return left.GetSize() == right.GetSize() &&
           (left.GetSize() == 0 || std::memcmp(left.GetData(), right.GetData(), left.GetSize()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvMemoryArchive archive;
    archive.WriteBytes(data, static_cast<DWORD>(size));
    archive.Rewind();
    AD::KvADQueryResultset record;
    record.Load(archive);
    KvMemoryArchive saved;
    record.Save(saved);
    saved.Rewind();
    AD::KvADQueryResultset back;
    back.Load(saved);
    KvMemoryArchive savedAgain;
    back.Save(savedAgain);
    if (back.GetCount() != record.GetCount() || !SameBytes(saved, savedAgain))
        __builtin_trap();
    return 0;
}
