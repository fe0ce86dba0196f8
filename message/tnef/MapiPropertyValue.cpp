/*
 * Pairs a tag with its content and reads, skips or writes them in that order. Reads go through
 * ReadNaming, so any failure arrives as a single Error::KvExceptionText naming the property.
 */
#include "message/tnef/MapiPropertyValue.h"

#include "base/KvException.h"
#include "base/StrFormat.h"

namespace {

// Runs a read of the property with the tag; every failure leaves as a text
// naming the property as far as its tag was read.
template <class ReadStep>
void ReadNaming(const CMapiPropertyTag& tag, ReadStep read)
{
    try {
        read();
    } catch (const Error::KvException& e) {
        // The tag is named only as far as it was read before the failure; for example, it may show
        // a type and an id but an empty name.
        throw Error::KvExceptionText(StrFormat("Error deserializing MAPI property '%s'. Error: %s, %s, %d",
                                               tag.GetText(), e.GetErrorText(), e.GetSourceFile(), e.GetLine()));
    } catch (...) {
        throw Error::KvExceptionText(StrFormat("Unknown error deserializing MAPI property '%s'", tag.GetText()));
    }
}

}  // namespace

CMapiPropertyValue::CMapiPropertyValue() : m_content(new CMapiPropertyContent()) {}

CMapiPropertyValue::CMapiPropertyValue(const CMapiPropertyTag& tag, CRefCountPtr<CMapiPropertyContent> content)
    : m_tag(tag), m_content(content ? std::move(content) : CRefCountPtr<CMapiPropertyContent>(new CMapiPropertyContent()))
{
    // The content's type is set to the tag's, so a later Write of the content uses the layout the
    // tag announces.
    m_content->SetType(m_tag.GetType());
}

CMapiPropertyValue::~CMapiPropertyValue() = default;

bool CMapiPropertyValue::Read(const CRefCountPtr<KvMemoryBuffer>& source)
{
    ReadNaming(m_tag, [&] {
        m_tag.Read(source);
        // The type is copied after the tag is read and before the content is read, because the
        // content chooses its layout by its own type.
        m_content->SetType(m_tag.GetType());
        m_content->Read(source);
    });
    return true;
}

void CMapiPropertyValue::Skip(const CRefCountPtr<KvMemoryBuffer>& source, CMapiPropertyTag& tag)
{
    ReadNaming(tag, [&] {
        tag.Read(source);
        CMapiPropertyContent::Skip(source, tag.GetType());
    });
}

void CMapiPropertyValue::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    m_tag.Write(target);
    m_content->Write(target);
}
