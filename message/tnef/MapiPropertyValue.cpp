#include "message/tnef/MapiPropertyValue.h"

#include "base/KvException.h"
#include "base/StrFormat.h"

CMapiPropertyValue::CMapiPropertyValue() : m_content(new CMapiPropertyContent()) {}

CMapiPropertyValue::CMapiPropertyValue(const CMapiPropertyTag& tag, CRefCountPtr<CMapiPropertyContent> content)
    : m_tag(tag), m_content(content ? std::move(content) : CRefCountPtr<CMapiPropertyContent>(new CMapiPropertyContent()))
{
    m_content->SetType(m_tag.GetType());
}

CMapiPropertyValue::~CMapiPropertyValue() = default;

bool CMapiPropertyValue::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    try {
        m_tag.Read(source);
        m_content->SetType(m_tag.GetType());
        m_content->Read(source);
    } catch (const Error::KvException& e) {
        throw Error::KvExceptionText(StrFormat("Error deserializing MAPI property '%s'. Error: %s, %s, %d",
                                               m_tag.GetText(), e.GetErrorText(), e.GetSourceFile(), e.GetLine()));
    } catch (...) {
        throw Error::KvExceptionText(StrFormat("Unknown error deserializing MAPI property '%s'", m_tag.GetText()));
    }
    return true;
}

void CMapiPropertyValue::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    m_tag.Write(target);
    m_content->Write(target);
}
