// The in-memory mail message: content bytes, message properties and the
// recipient list with their properties. Hosts (the SMTP service program, a
// mail-server adapter, tests) make one, fill it through the C++ side and hand
// out its interfaces; everything else sees only the interfaces. The content
// is also offered whole without a copy (IContentBuffer); a buffer handed out
// or taken in is never written into: a write works on a copy of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ContentBuffer.h"
#include "platform/com/ObjectRoot.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/smtpsvc/IMailMsgRecipients.h"
#include "platform/smtpsvc/MailMsgPropertyTable.h"

class KV_COM_API CMailMsg : public CComObjectRootEx<CComMultiThreadModel>,
                            public IMailMsgProperties,
                            public IMailMsgRecipients,
                            public IContentBuffer {
public:
    KV_COM_INTERFACES(IMailMsgProperties, IMailMsgRecipients, IContentBuffer)

    // A new, empty message. `message` receives one reference; `object`, when
    // given, the object behind it (valid while that reference is held).
    static HRESULT CreateInstance(IMailMsgProperties** message, CMailMsg** object = nullptr);

    // The C++ side for hosts.
    void SetContent(std::string_view bytes);
    std::string GetContent() const;
    // A string property taken without a copy (a header field may be long).
    HRESULT PutStringA(DWORD propId, std::string value);
    // A new recipient with its SMTP address; returns its index.
    DWORD AddRecipient(const char* smtpAddress);
    // How often Commit was called (tests check that savers commit).
    LONG GetCommitCount() const;

    // IMailMsgProperties
    HRESULT PutProperty(DWORD propId, DWORD length, const BYTE* value) override;
    HRESULT GetProperty(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) override;
    HRESULT Commit(IMailMsgNotify* notify) override;
    HRESULT GetContentSize(DWORD* size, IMailMsgNotify* notify) override;
    HRESULT SetContentSize(DWORD size, IMailMsgNotify* notify) override;
    HRESULT ReadContent(DWORD offset, DWORD length, DWORD* read, BYTE* buffer, IMailMsgNotify* notify) override;
    HRESULT WriteContent(DWORD offset, DWORD length, DWORD* written, const BYTE* buffer,
                         IMailMsgNotify* notify) override;
    HRESULT PutStringA(DWORD propId, const char* value) override;
    HRESULT GetStringA(DWORD propId, DWORD length, char* value) override;
    HRESULT PutDWORD(DWORD propId, DWORD value) override;
    HRESULT GetDWORD(DWORD propId, DWORD* value) override;

    // IMailMsgRecipients
    HRESULT Count(DWORD* count) override;
    HRESULT PutProperty(DWORD index, DWORD propId, DWORD length, const BYTE* value) override;
    HRESULT GetProperty(DWORD index, DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value) override;
    HRESULT PutStringA(DWORD index, DWORD propId, const char* value) override;
    HRESULT GetStringA(DWORD index, DWORD propId, DWORD length, char* value) override;
    HRESULT PutDWORD(DWORD index, DWORD propId, DWORD value) override;
    HRESULT GetDWORD(DWORD index, DWORD propId, DWORD* value) override;

    // IContentBuffer
    HRESULT GetContentBuffer(SharedBytes* content) override;
    HRESULT SetContentBuffer(SharedBytes content) override;

protected:
    CMailMsg() = default;
    ~CMailMsg() = default;

private:
    MailMsgPropertyTable* Recipient(DWORD index);

    // The content: `m_shared` when it was handed out or taken in, else
    // `m_content`.
    std::string_view Content() const { return m_shared ? std::string_view(*m_shared) : m_content; }
    // The content for writing into, unshared first.
    std::string& Writable();

    std::string m_content;
    SharedBytes m_shared;
    MailMsgPropertyTable m_properties;
    std::vector<MailMsgPropertyTable> m_recipients;
    LONG m_commits = 0;
};
