/*
 * Keeps each property as a byte string in one map keyed by identifier. Put and PutDword store raw
 * bytes, and the PutString forms store text with exactly one terminating zero. A later write to an
 * identifier replaces its earlier bytes. Each read looks the identifier up before it checks
 * pointers or sizes. Get reports the stored size through `length` before it checks the buffer, so
 * a caller can ask with a zero-length buffer and retry with the size it learned.
 */
#include "platform/smtpsvc/MailMsgPropertyTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/smtpsvc/MailMsgProps.h"
#include "platform/win32/WinError.h"

HRESULT MailMsgPropertyTable::Put(DWORD propId, DWORD length, const BYTE* value)
{
    if (length > 0 && !value)
        return E_POINTER;
    // operator[] creates the entry even for a zero-length Put, so the property then exists with
    // size 0 and Get no longer answers MAILMSG_E_PROPNOTFOUND. The null check above returns first,
    // so a rejected Put creates nothing.
    std::string& stored = m_values[propId];
    if (length == 0)
        stored.clear();
    else
        stored.assign(reinterpret_cast<const char*>(value), length);
    return S_OK;
}

HRESULT MailMsgPropertyTable::Get(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) const
{
    const auto found = m_values.find(propId);
    if (found == m_values.end())
        return MAILMSG_E_PROPNOTFOUND;
    const DWORD size = static_cast<DWORD>(found->second.size());
    // Set even when the buffer turns out too small, which is how the caller learns what to
    // allocate.
    if (length)
        *length = size;
    if (size > bufferLength)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (size > 0 && !value)
        return E_POINTER;
    if (size > 0)
        std::memcpy(value, found->second.data(), size);
    return S_OK;
}

HRESULT MailMsgPropertyTable::PutString(DWORD propId, const char* value)
{
    if (!value)
        return E_POINTER;
    // strlen + 1 stores the terminator too: "abc" goes in as 4 bytes, and GetString then needs a
    // length of at least 4.
    return Put(propId, static_cast<DWORD>(std::strlen(value) + 1), reinterpret_cast<const BYTE*>(value));
}

HRESULT MailMsgPropertyTable::PutString(DWORD propId, std::string value)
{
    // Cuts at the first zero byte, then adds exactly one terminator. find gives npos when there is
    // none, and min turns that into the whole size. So "ab\0cd" is stored as "ab\0" and "ab" as
    // "ab\0".
    value.resize(std::min(value.find('\0'), value.size()));
    value.push_back('\0');
    m_values[propId] = std::move(value);
    return S_OK;
}

HRESULT MailMsgPropertyTable::GetString(DWORD propId, DWORD length, char* value) const
{
    const auto found = m_values.find(propId);
    if (found == m_values.end())
        return MAILMSG_E_PROPNOTFOUND;
    if (!value)
        return E_POINTER;
    // Bytes set through Put may lack the terminator: the text ends at the
    // first zero or at the end of the stored bytes.
    const std::string& bytes = found->second;
    size_t textLength = 0;
    while (textLength < bytes.size() && bytes[textLength] != 0)
        ++textLength;
    // The caller's length must hold the text and a terminator. Stored "abc\0" needs 4, and a
    // length of 3 fails before any byte is written.
    if (textLength + 1 > length)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    if (textLength > 0)
        std::memcpy(value, bytes.data(), textLength);
    value[textLength] = '\0';
    return S_OK;
}

HRESULT MailMsgPropertyTable::PutDword(DWORD propId, DWORD value)
{
    return Put(propId, sizeof value, reinterpret_cast<const BYTE*>(&value));
}

HRESULT MailMsgPropertyTable::GetDword(DWORD propId, DWORD* value) const
{
    const auto found = m_values.find(propId);
    if (found == m_values.end())
        return MAILMSG_E_PROPNOTFOUND;
    if (!value)
        return E_POINTER;
    // Only exactly sizeof(DWORD) bytes count as a DWORD; a string or a Put of any other length is
    // refused as invalid data.
    if (found->second.size() != sizeof(DWORD))
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    std::memcpy(value, found->second.data(), sizeof(DWORD));
    return S_OK;
}
