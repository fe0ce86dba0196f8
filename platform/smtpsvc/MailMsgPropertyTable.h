// Typed properties by identifier, kept as bytes: the store behind a message's
// and each recipient's properties. Reads fail without touching the caller's
// buffer when the property is absent or the buffer too small.
#pragma once

#include <map>
#include <string>

#include "platform/win32/WinTypes.h"

class MailMsgPropertyTable {
public:
    HRESULT Put(DWORD propId, DWORD length, const BYTE* value);
    HRESULT Get(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) const;
    // Strings are stored with their terminator; `length` counts it too.
    HRESULT PutString(DWORD propId, const char* value);
    // The same, taking the text (up to a zero byte) without a copy.
    HRESULT PutString(DWORD propId, std::string value);
    HRESULT GetString(DWORD propId, DWORD length, char* value) const;
    HRESULT PutDword(DWORD propId, DWORD value);
    HRESULT GetDword(DWORD propId, DWORD* value) const;

private:
    std::map<DWORD, std::string> m_values;
};
