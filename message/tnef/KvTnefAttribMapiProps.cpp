#include "message/tnef/KvTnefAttribMapiProps.h"

#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/TnefBytes.h"

KvTnefAttribMapiProps::KvTnefAttribMapiProps(const CRefCountPtr<KvTnefRawData>& data)
{
    CRefCountPtr<KvMemoryBuffer> source(new KvMemoryBuffer());
    if (data && data->GetSize())
        Tnef::WriteBytes(*source, data->GetData(), data->GetSize());
    source->Rewind();

    // The count is not trusted for anything but the loop: every property
    // read takes at least two bytes, and one past the end fails as type 0.
    DWORD count = 0;
    Tnef::ReadField(*source, count);
    for (DWORD i = 0; i < count; ++i) {
        CRefCountPtr<CMapiPropertyValue> property(new CMapiPropertyValue());
        property->Read(source);
        m_properties.push_back(std::move(property));
    }
}

KvTnefAttribMapiProps::~KvTnefAttribMapiProps() = default;

CRefCountPtr<KvTnefRawData> KvTnefAttribMapiProps::ToRawData() const
{
    CRefCountPtr<KvMemoryBuffer> target(new KvMemoryBuffer());
    Tnef::WriteField(*target, static_cast<DWORD>(m_properties.size()));
    for (const auto& property : m_properties)
        property->Write(target);
    return new KvTnefRawData(target->GetData(), target->GetSize());
}

CRefCountPtr<CMapiPropertyValue> KvTnefAttribMapiProps::Find(WORD id) const
{
    for (const auto& property : m_properties)
        if (property->GetTag().GetId() == id)
            return property;
    return nullptr;
}

void KvTnefAttribMapiProps::Add(CRefCountPtr<CMapiPropertyValue> property)
{
    if (property)
        m_properties.push_back(std::move(property));
}

bool KvTnefAttribMapiProps::GetStringProperty(WORD id, CStringW& text) const
{
    const CRefCountPtr<CMapiPropertyValue> property = Find(id);
    if (!property || property->GetContent()->GetType() != PT_UNICODE)
        return false;
    text = property->GetContent()->GetUnicode();
    return true;
}

bool KvTnefAttribMapiProps::GetLongProperty(WORD id, DWORD& value) const
{
    const CRefCountPtr<CMapiPropertyValue> property = Find(id);
    if (!property || property->GetContent()->GetType() != PT_LONG)
        return false;
    value = static_cast<DWORD>(property->GetContent()->GetLong());
    return true;
}
