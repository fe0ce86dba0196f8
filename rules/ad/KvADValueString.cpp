/*
 * Keeps a multi-valued directory string as wide strings. Each is saved as one wide string after
 * the version and count and read back through ReadValueBody.
 */
#include "rules/ad/KvADValueString.h"

namespace AD {

KvADValueString::KvADValueString() = default;

KvADValueString::KvADValueString(const CStringW& element)
{
    m_elements.push_back(element);
}

KvADValueString::~KvADValueString() = default;

void KvADValueString::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteInt(static_cast<int32_t>(m_elements.size()));
    for (const CStringW& element : m_elements)
        archive.WriteWideString(element);
}

void KvADValueString::Load(KvMemoryArchive& archive)
{
    m_elements.clear();
    ReadValueBody(archive, [&] {
        CStringW element;
        archive.ReadWideString(element);
        m_elements.push_back(element);
        // Always true: a read that consumes no bytes is still caught by ReadValueBody's position
        // check.
        return true;
    });
}

CStringW KvADValueString::ToString() const
{
    CStringW text;
    // Taken by value, so trimming changes only the text and not the stored element; {" a ", "  "}
    // gives "a".
    for (CStringW element : m_elements) {
        element.Trim();
        if (!element.IsEmpty())
            AppendElementText(text, element);
    }
    return text;
}

}  // namespace AD
