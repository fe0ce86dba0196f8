// The typed encoding of settings.dat and of cached directory records, on a
// memory buffer. All integers little-endian:
//
//   int          04 00 00 00, then the signed 32-bit value
//   flag         01 00 00 00, then 00 or 01
//   narrow text  01, 32-bit byte count, the bytes (ANSI, no terminator)
//   wide text    01, 32-bit UTF-16 unit count, the units (UTF-16LE)
//   object       its type id as an int, then what its Save writes
//
// Reads never raise and never trust a stored length beyond the bytes that
// are there: a failed read leaves its target unchanged.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "platform/win32/CStringT.h"

class KvMemoryArchive : public KvMemoryBuffer {
public:
    KvMemoryArchive() = default;
    ~KvMemoryArchive() override;

    KvMemoryArchive& WriteInt(int32_t value);
    KvMemoryArchive& WriteBool(bool value);
    KvMemoryArchive& WriteString(const CStringA& text);
    KvMemoryArchive& WriteWideString(const CStringW& text);
    KvMemoryArchive& WriteBytes(const void* bytes, DWORD n);

    // Any object with GetTypeId() and Save(KvMemoryArchive&), given as a
    // reference, a pointer or a CRefCountPtr.
    template <class T>
    KvMemoryArchive& WriteObject(T&& object)
    {
        if constexpr (requires { object->GetTypeId(); }) {
            WriteInt(object->GetTypeId());
            object->Save(*this);
        } else {
            WriteInt(object.GetTypeId());
            object.Save(*this);
        }
        return *this;
    }

    // Reads a stored size n, then n bytes into the low-order bytes of the
    // target when n fits it (the rest of the target keeps its content).
    // n <= 0 reads nothing more; a larger n is skipped when that many bytes
    // are there. A flag becomes (byte != 0).
    KvMemoryArchive& ReadValue(int32_t& target);
    KvMemoryArchive& ReadValue(uint32_t& target);
    KvMemoryArchive& ReadValue(bool& target);

    // A marker byte 01 and a length, then the text cut at its first zero.
    // A wrong marker consumes that one byte; a length <= 0 (an empty stored
    // text) or one longer than the bytes left leaves the target unchanged.
    KvMemoryArchive& ReadString(CStringA& target);
    KvMemoryArchive& ReadWideString(CStringW& target);

    // Raw bytes, all or nothing.
    bool ReadBytes(void* destination, DWORD n) { return Read(destination, n); }

    // Reads a typed object: the int type id, then `create(id)` (a raw T* or
    // a CRefCountPtr<T>, null for an unknown id) and the object's Load.
    // At the end of the data it returns null. An id the factory does not
    // know means the data is out of step: the archive is marked failed and
    // null returned, so a list loader stops there.
    template <class T, class Factory>
    CRefCountPtr<T> ReadObject(Factory&& create)
    {
        int32_t typeId = 0;
        if (!ReadIntValue(typeId))
            return nullptr;
        CRefCountPtr<T> object(create(typeId));
        if (object.IsNull()) {
            SetFailed();
            return nullptr;
        }
        object->Load(*this);
        return object;
    }

private:
    bool ReadIntValue(int32_t& target);
    bool ReadSized(uint32_t& value, DWORD targetSize, bool* filled = nullptr);
};
