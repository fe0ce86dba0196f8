/*
 * Checks each item's length prefix against the archive's remaining bytes before reading it. An
 * item that does not fit marks the archive failed and leaves the target unchanged.
 */
#include "rules/ArchiveReads.h"

namespace ArchiveReads {
namespace {

int32_t PeekInt32(const KvMemoryArchive& archive, DWORD offset)
{
    const BYTE* p = archive.GetData() + archive.GetPosition() + offset;
    // Assembles a little-endian 32-bit value; the caller must make sure four bytes remain.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// A sized value item: a 32-bit size, then that many bytes.
bool SizedItemFits(KvMemoryArchive& archive)
{
    const uint64_t remaining = archive.GetRemaining();
    if (remaining < 4)
        return false;
    const int32_t size = PeekInt32(archive, 0);
    // Sizes of zero or less pass. For example, with 10 bytes left, size 6 fits and size 7 does
    // not.
    return size <= 0 || uint64_t(size) <= remaining - 4;
}

}  // namespace

void ReadInt(KvMemoryArchive& archive, int32_t& target)
{
    if (!SizedItemFits(archive)) {
        archive.SetFailed();
        return;
    }
    archive.ReadValue(target);
}

void ReadFlag(KvMemoryArchive& archive, bool& target)
{
    if (!SizedItemFits(archive)) {
        archive.SetFailed();
        return;
    }
    archive.ReadValue(target);
}

void ReadText(KvMemoryArchive& archive, CStringA& target)
{
    const uint64_t remaining = archive.GetRemaining();
    // A text item is a marker byte 1, a 32-bit length and then the bytes, so it needs at least 5
    // bytes.
    if (remaining < 5 || archive.GetData()[archive.GetPosition()] != 1) {
        archive.SetFailed();
        return;
    }
    const int32_t length = PeekInt32(archive, 1);
    if (length > 0 && uint64_t(length) > remaining - 5) {
        archive.SetFailed();
        return;
    }
    archive.ReadString(target);
}

}  // namespace ArchiveReads
