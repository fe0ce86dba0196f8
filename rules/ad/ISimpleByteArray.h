// The receiver through which the sink's directory cache hands back the bytes
// of a stored record.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/win32/WinTypes.h"

struct ISimpleByteArray : IUnknown {
    // Appends `size` bytes; the caller ignores the result.
    virtual HRESULT Append(const BYTE* data, int size) = 0;

protected:
    ~ISimpleByteArray() = default;
};
KV_DECLARE_IID(ISimpleByteArray, "{368697BA-F50B-47B3-9D31-15225F82189D}")
