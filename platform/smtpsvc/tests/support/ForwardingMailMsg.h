// Mail messages for tests that pass every call on to a real one; a test
// overrides what it changes.
#pragma once

#include "platform/smtpsvc/IMailMsgProperties.h"

// Holds a pointer to another message and passes each call on to it, so a test subclass overrides
// only the calls it wants to change.
class ForwardingMailMsg : public IMailMsgProperties {
public:
    // The destructor does nothing with `inner`, so whoever made the inner message keeps it alive
    // and frees it.
    explicit ForwardingMailMsg(IMailMsgProperties* inner) : m_inner(inner) {}
    virtual ~ForwardingMailMsg() = default;

    // Queries are answered by the inner message, so what comes back is whatever that message
    // returns, not necessarily this wrapper or a subclass's overrides.
    HRESULT QueryInterface(REFIID riid, void** object) override { return m_inner->QueryInterface(riid, object); }
    // AddRef and Release only move this wrapper's own count: they never delete it and never touch
    // the inner message's count.
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override { return --m_count; }
    HRESULT PutProperty(DWORD id, DWORD length, const BYTE* value) override
    {
        return m_inner->PutProperty(id, length, value);
    }
    HRESULT GetProperty(DWORD id, DWORD size, DWORD* length, BYTE* value) override
    {
        return m_inner->GetProperty(id, size, length, value);
    }
    HRESULT Commit(IMailMsgNotify* notify) override { return m_inner->Commit(notify); }
    HRESULT GetContentSize(DWORD* size, IMailMsgNotify* notify) override { return m_inner->GetContentSize(size, notify); }
    HRESULT SetContentSize(DWORD size, IMailMsgNotify* notify) override { return m_inner->SetContentSize(size, notify); }
    HRESULT ReadContent(DWORD offset, DWORD length, DWORD* read, BYTE* buffer, IMailMsgNotify* notify) override
    {
        return m_inner->ReadContent(offset, length, read, buffer, notify);
    }
    HRESULT WriteContent(DWORD offset, DWORD length, DWORD* written, const BYTE* buffer, IMailMsgNotify* notify) override
    {
        return m_inner->WriteContent(offset, length, written, buffer, notify);
    }
    HRESULT PutStringA(DWORD id, const char* value) override { return m_inner->PutStringA(id, value); }
    HRESULT GetStringA(DWORD id, DWORD length, char* value) override { return m_inner->GetStringA(id, length, value); }
    HRESULT PutDWORD(DWORD id, DWORD value) override { return m_inner->PutDWORD(id, value); }
    HRESULT GetDWORD(DWORD id, DWORD* value) override { return m_inner->GetDWORD(id, value); }

private:
    IMailMsgProperties* m_inner;
    // Starts at 1, for the reference the creator holds.
    ULONG m_count = 1;
};

// `Message` handing its content out only through ReadContent, as a mail
// message of another service would: no shared content buffer.
template <class Message>
class WithoutContentBuffer : public Message {
public:
    using Message::Message;
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        // Asking for IID_IContentBuffer fails with E_NOINTERFACE and a null `object`, as COM
        // requires. Code under test must then fall back to ReadContent. Every other interface goes
        // to `Message`.
        if (riid == IID_IContentBuffer) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Message::QueryInterface(riid, object);
    }
};

using UnsharedMailMsg = WithoutContentBuffer<ForwardingMailMsg>;
