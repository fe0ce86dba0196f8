// The envelope recipients of a mail message, by index from 0, each with typed
// properties. The same failure rules as IMailMsgProperties: an absent
// property or a short buffer fails without touching the buffer.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/smtpsvc/MailMsgProps.h"

struct KV_COM_API IMailMsgRecipients : IUnknown {
    virtual HRESULT Count(DWORD* count) = 0;
    virtual HRESULT PutProperty(DWORD index, DWORD propId, DWORD length, const BYTE* value) = 0;
    virtual HRESULT GetProperty(DWORD index, DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) = 0;
    virtual HRESULT PutStringA(DWORD index, DWORD propId, const char* value) = 0;
    virtual HRESULT GetStringA(DWORD index, DWORD propId, DWORD length, char* value) = 0;
    virtual HRESULT PutDWORD(DWORD index, DWORD propId, DWORD value) = 0;
    virtual HRESULT GetDWORD(DWORD index, DWORD propId, DWORD* value) = 0;

protected:
    ~IMailMsgRecipients() = default;
};
KV_DECLARE_IID(IMailMsgRecipients, "{19507FE0-A892-11D1-AA91-00AA006BC80B}")
