#include "platform/smtpsvc/CMailMsg.h"

#include <cstring>

HRESULT CMailMsg::CreateInstance(IMailMsgProperties** message, CMailMsg** object)
{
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
    m_content.assign(bytes.begin(), bytes.end());
}

std::string CMailMsg::GetContent() const
{
    ObjectLock lock(const_cast<CMailMsg*>(this));
    return std::string(m_content.begin(), m_content.end());
}

DWORD CMailMsg::AddRecipient(const char* smtpAddress)
{
    ObjectLock lock(this);
    m_recipients.emplace_back();
    m_recipients.back().PutString(IMMPID_RP_ADDRESS_SMTP, smtpAddress ? smtpAddress : "");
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
    *size = static_cast<DWORD>(m_content.size());
    return S_OK;
}

HRESULT CMailMsg::SetContentSize(DWORD size, IMailMsgNotify*)
{
    ObjectLock lock(this);
    m_content.resize(size, 0);
    return S_OK;
}

HRESULT CMailMsg::ReadContent(DWORD offset, DWORD length, DWORD* read, BYTE* buffer, IMailMsgNotify*)
{
    if (!read || (length > 0 && !buffer))
        return E_POINTER;
    ObjectLock lock(this);
    if (offset > m_content.size())
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    const size_t count = std::min<size_t>(length, m_content.size() - offset);
    if (count > 0)
        std::memcpy(buffer, m_content.data() + offset, count);
    *read = static_cast<DWORD>(count);
    return S_OK;
}

HRESULT CMailMsg::WriteContent(DWORD offset, DWORD length, DWORD* written, const BYTE* buffer, IMailMsgNotify*)
{
    if (!written || (length > 0 && !buffer))
        return E_POINTER;
    ObjectLock lock(this);
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > 0xFFFFFFFFull)
        return STG_E_MEDIUMFULL;
    if (end > m_content.size())
        m_content.resize(static_cast<size_t>(end), 0);
    if (length > 0)
        std::memcpy(m_content.data() + offset, buffer, length);
    *written = length;
    return S_OK;
}

HRESULT CMailMsg::PutStringA(DWORD propId, const char* value)
{
    ObjectLock lock(this);
    return m_properties.PutString(propId, value);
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
