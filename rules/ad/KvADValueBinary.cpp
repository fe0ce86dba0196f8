/*
 * Keeps a multi-valued octet-string attribute as a list of shared byte arrays. Save writes each
 * array as a length followed by its bytes; Load reads them back through ReadValueBody; ToString
 * shows them as hex.
 */
#include "rules/ad/KvADValueBinary.h"

namespace AD {

KvADValueBinary::KvADValueBinary() = default;
KvADValueBinary::~KvADValueBinary() = default;

void KvADValueBinary::Add(const BYTE* data, DWORD size)
{
    m_elements.push_back(KvByteArrayPtr(new KvSimpleArrayT<BYTE>(data, size)));
}

void KvADValueBinary::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteInt(static_cast<int32_t>(m_elements.size()));
    for (const KvByteArrayPtr& element : m_elements) {
        // A null array is written as length 0, which Load then drops.
        const DWORD size = element ? element->GetSize() : 0;
        archive.WriteInt(static_cast<int32_t>(size));
        if (size)
            archive.WriteBytes(element->GetData(), size);
    }
}

void KvADValueBinary::Load(KvMemoryArchive& archive)
{
    m_elements.clear();
    ReadValueBody(archive, [&] {
        int32_t size = 0;
        if (!ReadIntItem(archive, size))
            return false;
        if (size == 0)
            return true;  // an empty element is dropped
        // Never allocate for more bytes than are there.
        if (size < 0 || static_cast<DWORD>(size) > archive.GetRemaining())
            return false;
        KvByteArrayPtr element(new KvSimpleArrayT<BYTE>(static_cast<DWORD>(size)));
        archive.ReadBytes(element->GetData(), static_cast<DWORD>(size));
        m_elements.push_back(element);
        return true;
    });
}

CStringW KvADValueBinary::ToString() const
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    CStringW text;
    for (const KvByteArrayPtr& element : m_elements) {
        if (!element || element->GetSize() == 0)
            continue;
        CStringW item;
        for (DWORD i = 0; i < element->GetSize(); ++i) {
            // High nibble first: the bytes {0x0A, 0xFF} give "0AFF".
            item += kHex[element->GetData()[i] >> 4];
            item += kHex[element->GetData()[i] & 0x0F];
        }
        AppendElementText(text, item);
    }
    return text;
}

}  // namespace AD
