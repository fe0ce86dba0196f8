#include "message/tnef/KvTnefAttribMapiProps.h"

#include <algorithm>
#include <cstdint>

#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/TnefBytes.h"

namespace {

constexpr DWORD kFirstPropertyOffset = sizeof(DWORD);
// Room for the tag, counts and padding of properties that changed.
constexpr DWORD kWriteAllowance = 4096;

}  // namespace

KvTnefAttribMapiProps::KvTnefAttribMapiProps(const CRefCountPtr<KvTnefRawData>& data) : m_source(new KvMemoryBuffer())
{
    if (data && data->GetSize())
        Tnef::WriteBytes(*m_source, data->GetData(), data->GetSize());
    m_source->Rewind();

    // Every property is read here once, so that a list the model cannot
    // read fails now. The count is not trusted for anything but the loop:
    // every property read takes at least two bytes, and one past the end
    // fails as type 0.
    DWORD count = 0;
    Tnef::ReadField(*m_source, count);
    CMapiPropertyTag tag;
    for (DWORD i = 0; i < count; ++i)
        CMapiPropertyValue::Skip(m_source, tag);
    m_readCount = count;
}

KvTnefAttribMapiProps::~KvTnefAttribMapiProps() = default;

template <class Stop>
void KvTnefAttribMapiProps::Walk(Stop stop) const
{
    if (m_readCount == 0)
        return;
    m_source->SetPosition(kFirstPropertyOffset);
    CMapiPropertyTag tag;
    for (DWORD i = 0; i < m_readCount; ++i) {
        const DWORD offset = m_source->GetPosition();
        CMapiPropertyValue::Skip(m_source, tag);
        if (stop(offset, tag))
            return;
    }
}

CRefCountPtr<CMapiPropertyValue> KvTnefAttribMapiProps::PropertyAt(DWORD offset) const
{
    if (const auto known = m_handedOut.find(offset); known != m_handedOut.end())
        return known->second;
    CRefCountPtr<CMapiPropertyValue> property(new CMapiPropertyValue());
    m_source->SetPosition(offset);
    property->Read(m_source);
    m_handedOut.emplace(offset, property);
    return property;
}

CRefCountPtr<KvTnefRawData> KvTnefAttribMapiProps::ToRawData() const
{
    const CRefCountPtr<KvMemoryBuffer> target(new KvMemoryBuffer());
    Write(target);
    return new KvTnefRawData(target->GetData(), target->GetSize());
}

void KvTnefAttribMapiProps::Write(const CRefCountPtr<KvMemoryBuffer>& target) const
{
    // Written back, a list is about as long as it was read and what was
    // changed or added: room for that is made at once, so that the target
    // does not grow (and move) a few bytes at a time.
    uint64_t estimate = uint64_t(target->GetSize()) + (m_source ? m_source->GetSize() : 0) + kWriteAllowance;
    for (const auto& [offset, property] : m_handedOut)
        estimate += property->GetContent()->GetByteCount();
    for (const auto& property : m_added)
        estimate += property->GetContent()->GetByteCount() + kWriteAllowance;
    target->Reserve(static_cast<DWORD>(std::min<uint64_t>(estimate, 0xFFFFFFFFu)));

    Tnef::WriteField(*target, static_cast<DWORD>(GetCount()));
    if (m_readCount)
        m_source->SetPosition(kFirstPropertyOffset);
    // A property nobody asked for is read again, one at a time, and written
    // as it would have been had it been asked for.
    const CRefCountPtr<CMapiPropertyValue> unchanged(new CMapiPropertyValue());
    CMapiPropertyTag tag;
    for (DWORD i = 0; i < m_readCount; ++i) {
        if (const auto handedOut = m_handedOut.find(m_source->GetPosition()); handedOut != m_handedOut.end()) {
            CMapiPropertyValue::Skip(m_source, tag);
            handedOut->second->Write(target);
        } else {
            unchanged->Read(m_source);
            unchanged->Write(target);
        }
    }
    for (const auto& property : m_added)
        property->Write(target);
}

CRefCountPtr<CMapiPropertyValue> KvTnefAttribMapiProps::Find(WORD id) const
{
    DWORD found = 0;
    bool isFound = false;
    Walk([&](DWORD offset, const CMapiPropertyTag& tag) {
        found = offset;
        isFound = tag.GetId() == id;
        return isFound;
    });
    if (isFound)
        return PropertyAt(found);
    for (const auto& property : m_added)
        if (property->GetTag().GetId() == id)
            return property;
    return nullptr;
}

CRefCountPtr<CMapiPropertyValue> KvTnefAttribMapiProps::GetProperty(size_t index) const
{
    if (index >= m_readCount)
        return index < GetCount() ? m_added[index - m_readCount] : nullptr;
    DWORD found = 0;
    size_t i = 0;
    Walk([&](DWORD offset, const CMapiPropertyTag&) {
        found = offset;
        return i++ == index;
    });
    return PropertyAt(found);
}

void KvTnefAttribMapiProps::Add(CRefCountPtr<CMapiPropertyValue> property)
{
    if (property)
        m_added.push_back(std::move(property));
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
