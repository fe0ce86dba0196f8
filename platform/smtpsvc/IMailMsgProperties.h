// The SMTP service's mail message as the sink and the processor see it:
// typed properties by published identifier, and the content (the RFC 822
// text with CR LF line ends).
//
// Reading a property that was never set, or into a buffer that is too small,
// fails and leaves the caller's buffer untouched; nothing is ever written past
// the length the caller gives. The notify argument of the content operations
// is accepted and ignored: every operation completes before it returns.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "platform/com/ContentBuffer.h"
#include "platform/com/Unknown.h"
#include "platform/smtpsvc/MailMsgProps.h"

struct IMailMsgNotify;

struct KV_COM_API IMailMsgProperties : IUnknown {
    // Raw property bytes. GetProperty gives the stored size in *length even
    // when the buffer is too small.
    virtual HRESULT PutProperty(DWORD propId, DWORD length, const BYTE* value) = 0;
    virtual HRESULT GetProperty(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) = 0;

    virtual HRESULT Commit(IMailMsgNotify* notify = nullptr) = 0;
    virtual HRESULT GetContentSize(DWORD* size, IMailMsgNotify* notify = nullptr) = 0;
    // Cuts the content or extends it with zero bytes.
    virtual HRESULT SetContentSize(DWORD size, IMailMsgNotify* notify = nullptr) = 0;
    // Reads up to `length` bytes from `offset`; fewer at the end of the content.
    virtual HRESULT ReadContent(DWORD offset, DWORD length, DWORD* read, BYTE* buffer,
                                IMailMsgNotify* notify = nullptr) = 0;
    // Writes at `offset`; writing past the end grows the content.
    virtual HRESULT WriteContent(DWORD offset, DWORD length, DWORD* written, const BYTE* buffer,
                                 IMailMsgNotify* notify = nullptr) = 0;

    // `length` counts the buffer including the terminator.
    virtual HRESULT PutStringA(DWORD propId, const char* value) = 0;
    virtual HRESULT GetStringA(DWORD propId, DWORD length, char* value) = 0;
    virtual HRESULT PutDWORD(DWORD propId, DWORD value) = 0;
    virtual HRESULT GetDWORD(DWORD propId, DWORD* value) = 0;

protected:
    ~IMailMsgProperties() = default;
};
KV_DECLARE_IID(IMailMsgProperties, "{AB95FB40-A34F-11D1-AA8A-00AA006BC80B}")

namespace Platform {

// A string property whole, however long; empty when it is not set.
inline std::string GetWholeStringProperty(IMailMsgProperties* message, DWORD propId)
{
    DWORD length = 0;
    message->GetProperty(propId, 0, &length, nullptr);
    std::string text(length, '\0');
    if (length == 0 || FAILED(message->GetStringA(propId, length, text.data())))
        return std::string();
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

// The content the message shares without a copy; null when it offers none.
inline SharedBytes GetSharedContent(IMailMsgProperties* message)
{
    IContentBuffer* buffer = nullptr;
    if (FAILED(message->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&buffer))) || !buffer)
        return nullptr;
    SharedBytes content;
    const HRESULT hr = buffer->GetContentBuffer(&content);
    buffer->Release();
    return SUCCEEDED(hr) ? content : nullptr;
}

// The whole content, shared with the message where it offers that; null
// when it cannot be read whole.
inline SharedBytes GetWholeContent(IMailMsgProperties* message)
{
    if (SharedBytes shared = GetSharedContent(message))
        return shared;
    DWORD size = 0;
    if (FAILED(message->GetContentSize(&size)))
        return nullptr;
    std::string bytes(size, '\0');
    for (DWORD offset = 0; offset < size;) {
        DWORD read = 0;
        if (FAILED(message->ReadContent(offset, size - offset, &read, reinterpret_cast<BYTE*>(bytes.data()) + offset)) ||
            read == 0)
            return nullptr;
        offset += read;
    }
    return std::make_shared<const std::string>(std::move(bytes));
}

}  // namespace Platform
