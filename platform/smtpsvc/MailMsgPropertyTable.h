// Typed properties by identifier, kept as bytes: the store behind a message's
// and each recipient's properties. Reads fail without touching the caller's
// buffer when the property is absent or the buffer too small.
#pragma once

#include <map>
#include <vector>

#include "platform/win32/WinTypes.h"

class MailMsgPropertyTable {
public:
    HRESULT Put(DWORD propId, DWORD length, const BYTE* value);
    HRESULT Get(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) const;
    // Strings are stored with their terminator; `length` counts it too.
    HRESULT PutString(DWORD propId, const char* value);
    HRESULT GetString(DWORD propId, DWORD length, char* value) const;
    HRESULT PutDword(DWORD propId, DWORD value);
    HRESULT GetDword(DWORD propId, DWORD* value) const;

private:
    std::map<DWORD, std::vector<BYTE>> m_values;
};
