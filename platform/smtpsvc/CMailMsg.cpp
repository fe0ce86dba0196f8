/*
 * Implements the in-memory message. The content lives either in a private string or in a shared,
 * read-only buffer, and every reader goes through Content() to get whichever one is set. Writers
 * go through Writable(), which first copies a shared buffer into the private string, so a buffer
 * handed out by GetContentBuffer or taken in by SetContentBuffer stays unchanged. Message and
 * recipient properties are passed on to MailMsgPropertyTable objects, and a recipient is addressed
 * by its index in the list. Every interface and host method takes the object lock; CreateInstance
 * and the private helpers do not.
 */
#include "platform/smtpsvc/CMailMsg.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

HRESULT CMailMsg::CreateInstance(IMailMsgProperties** message, CMailMsg** object)
{
    // Both outputs are cleared before anything can fail, so a failure leaves them null. The single
    // AddRef is the reference `message` receives, and `object` shares it without adding one of its
    // own.
    if (!message)
        return E_POINTER;
    *message = nullptr;
    if (object)
        *object = nullptr;
    CComObject<CMailMsg>* created = nullptr;
    const HRESULT hr = CComObject<CMailMsg>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->AddRef();
    *message = created;
    if (object)
        *object = created;
    return S_OK;
}

void CMailMsg::SetContent(std::string_view bytes)
{
    ObjectLock lock(this);
    // Drops the shared buffer so that Content() reads the new string; any other holder of the old
    // buffer keeps it as it was.
    m_shared.reset();
    m_content.assign(bytes);
}

std::string CMailMsg::GetContent() const
{
    // The lock helper takes a non-const object, hence the const_cast. The content is returned as a
    // copy, so later writes do not change what the caller got.
    ObjectLock lock(const_cast<CMailMsg*>(this));
    return std::string(Content());
}

std::string& CMailMsg::Writable()
{
    // Copy-on-write: the shared bytes are copied into `m_content` and the buffer is released, so
    // both reads and writes then use `m_content`. Callers must already hold the lock.
    if (m_shared) {
        m_content = *m_shared;
        m_shared.reset();
    }
    return m_content;
}

HRESULT CMailMsg::GetContentBuffer(SharedBytes* content)
{
    if (!content)
        return E_POINTER;
    ObjectLock lock(this);
    // The first call moves `m_content` into a new shared buffer without copying it. Later calls
    // hand out that same buffer until a write or SetContent replaces it.
    if (!m_shared) {
        try {
            m_shared = std::make_shared<const std::string>(std::move(m_content));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // A moved-from string is valid but its value is unspecified, so it is set to empty
        // explicitly.
        m_content = std::string();
    }
    *content = m_shared;
    return S_OK;
}

HRESULT CMailMsg::SetContentBuffer(SharedBytes content)
{
    if (!content)
        return E_POINTER;
    // Sizes and offsets in the property interface are DWORDs, so a buffer larger than the largest
    // DWORD is refused before it is taken.
    if (content->size() > 0xFFFFFFFFull)
        return STG_E_MEDIUMFULL;
    ObjectLock lock(this);
    m_shared = std::move(content);
    m_content = std::string();
    return S_OK;
}

DWORD CMailMsg::AddRecipient(const char* smtpAddress)
{
    ObjectLock lock(this);
    m_recipients.emplace_back();
    m_recipients.back().PutString(IMMPID_RP_ADDRESS_SMTP, smtpAddress ? smtpAddress : "");
    // The index is the new recipient's position in the list, e.g. 0 for the first one. It is the
    // index the IMailMsgRecipients methods take.
    return static_cast<DWORD>(m_recipients.size() - 1);
}

LONG CMailMsg::GetCommitCount() const
{
    ObjectLock lock(const_cast<CMailMsg*>(this));
    return m_commits;
}

HRESULT CMailMsg::PutProperty(DWORD propId, DWORD length, const BYTE* value)
{
    ObjectLock lock(this);
    return m_properties.Put(propId, length, value);
}

HRESULT CMailMsg::GetProperty(DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value)
{
    ObjectLock lock(this);
    return m_properties.Get(propId, bufferLength, length, value);
}

HRESULT CMailMsg::Commit(IMailMsgNotify*)
{
    ObjectLock lock(this);
    ++m_commits;
    return S_OK;
}

HRESULT CMailMsg::GetContentSize(DWORD* size, IMailMsgNotify*)
{
    if (!size)
        return E_POINTER;
    ObjectLock lock(this);
    *size = static_cast<DWORD>(Content().size());
    return S_OK;
}

HRESULT CMailMsg::SetContentSize(DWORD size, IMailMsgNotify*)
{
    ObjectLock lock(this);
    // An unchanged size is skipped so that a shared buffer is not copied for nothing. Growing the
    // content pads it with zero bytes.
    if (size != Content().size())
        Writable().resize(size, '\0');
    return S_OK;
}

HRESULT CMailMsg::ReadContent(DWORD offset, DWORD length, DWORD* read, BYTE* buffer, IMailMsgNotify*)
{
    if (!read || (length > 0 && !buffer))
        return E_POINTER;
    ObjectLock lock(this);
    const std::string_view content = Content();
    // An offset equal to the size is allowed and reads 0 bytes. For example, size 10, offset 8 and
    // length 5 read 2 bytes, while offset 11 returns the end-of-file code.
    if (offset > content.size())
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    const size_t count = std::min<size_t>(length, content.size() - offset);
    if (count > 0)
        std::memcpy(buffer, content.data() + offset, count);
    *read = static_cast<DWORD>(count);
    return S_OK;
}

HRESULT CMailMsg::WriteContent(DWORD offset, DWORD length, DWORD* written, const BYTE* buffer, IMailMsgNotify*)
{
    if (!written || (length > 0 && !buffer))
        return E_POINTER;
    ObjectLock lock(this);
    // The end is computed in 64 bits so that offset + length cannot wrap. For example, offset
    // 0xFFFFFFF0 with length 0x20 lands beyond the DWORD range and is refused.
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > 0xFFFFFFFFull)
        return STG_E_MEDIUMFULL;
    // A zero-length write inside the content changes nothing, so it returns without unsharing. A
    // zero-length write past the end falls through and extends the content with zeros up to the
    // offset.
    if (length == 0 && end <= Content().size()) {
        *written = 0;
        return S_OK;
    }
    // The content is unshared before the resize and the copy, so neither of them touches a buffer
    // that was handed out.
    std::string& content = Writable();
    if (end > content.size())
        content.resize(static_cast<size_t>(end), '\0');
    if (length > 0)
        std::memcpy(content.data() + offset, buffer, length);
    *written = length;
    return S_OK;
}

HRESULT CMailMsg::PutStringA(DWORD propId, const char* value)
{
    ObjectLock lock(this);
    return m_properties.PutString(propId, value);
}

HRESULT CMailMsg::PutStringA(DWORD propId, std::string value)
{
    ObjectLock lock(this);
    return m_properties.PutString(propId, std::move(value));
}

HRESULT CMailMsg::GetStringA(DWORD propId, DWORD length, char* value)
{
    ObjectLock lock(this);
    return m_properties.GetString(propId, length, value);
}

HRESULT CMailMsg::PutDWORD(DWORD propId, DWORD value)
{
    ObjectLock lock(this);
    return m_properties.PutDword(propId, value);
}

HRESULT CMailMsg::GetDWORD(DWORD propId, DWORD* value)
{
    ObjectLock lock(this);
    return m_properties.GetDword(propId, value);
}

HRESULT CMailMsg::Count(DWORD* count)
{
    if (!count)
        return E_POINTER;
    ObjectLock lock(this);
    *count = static_cast<DWORD>(m_recipients.size());
    return S_OK;
}

MailMsgPropertyTable* CMailMsg::Recipient(DWORD index)
{
    // Returns null for an index past the end of the list. Every caller holds the lock and turns
    // null into E_INVALIDARG.
    return index < m_recipients.size() ? &m_recipients[index] : nullptr;
}

HRESULT CMailMsg::PutProperty(DWORD index, DWORD propId, DWORD length, const BYTE* value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->Put(propId, length, value) : E_INVALIDARG;
}

HRESULT CMailMsg::GetProperty(DWORD index, DWORD propId, DWORD bufferLength, DWORD* length, BYTE* value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->Get(propId, bufferLength, length, value) : E_INVALIDARG;
}

HRESULT CMailMsg::PutStringA(DWORD index, DWORD propId, const char* value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->PutString(propId, value) : E_INVALIDARG;
}

HRESULT CMailMsg::GetStringA(DWORD index, DWORD propId, DWORD length, char* value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->GetString(propId, length, value) : E_INVALIDARG;
}

HRESULT CMailMsg::PutDWORD(DWORD index, DWORD propId, DWORD value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->PutDword(propId, value) : E_INVALIDARG;
}

HRESULT CMailMsg::GetDWORD(DWORD index, DWORD propId, DWORD* value)
{
    ObjectLock lock(this);
    MailMsgPropertyTable* recipient = Recipient(index);
    return recipient ? recipient->GetDword(propId, value) : E_INVALIDARG;
}
