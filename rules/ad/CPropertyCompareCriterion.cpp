/*
 * Stores one attribute condition, writes and reads its binary form, and renders it as readable
 * text. Load mirrors Save field by field. It relies on ReadCriterionValue for the typed value,
 * which builds string values through CreateCriterionValue. Copies turn the value into a fresh
 * string value, so a clone never shares a value object with its source.
 */
#include "rules/ad/CPropertyCompareCriterion.h"

#include "rules/ad/KvADValueString.h"

namespace AD {

CPropertyCompareCriterion::CPropertyCompareCriterion() = default;

CPropertyCompareCriterion::CPropertyCompareCriterion(const KvADPropertyName& attribute, const KvADValuePtr& value,
                                                     int op)
    : m_attribute(attribute), m_value(value), m_operator(op)
{
}

CPropertyCompareCriterion::CPropertyCompareCriterion(const CPropertyCompareCriterion& other)
    : CRefCountedT(other), m_attribute(other.m_attribute), m_operator(other.m_operator)
{
    // The copy holds the source value's text in a new string value, whatever kind the source value
    // was.
    if (other.m_value)
        m_value = new KvADValueString(other.m_value->ToString());
}

CPropertyCompareCriterion::~CPropertyCompareCriterion() = default;

CRefCountPtr<CPropertyCompareCriterion> CPropertyCompareCriterion::Clone() const
{
    return CRefCountPtr<CPropertyCompareCriterion>(new CPropertyCompareCriterion(*this));
}

void CPropertyCompareCriterion::Save(KvMemoryArchive& archive) const
{
    // Fields are written in the order Load reads them. A missing value is written as the bare type
    // id ADValueNone, so Load can tell it apart from a typed value.
    archive.WriteInt(1);
    m_attribute.Save(archive);
    if (m_value)
        archive.WriteObject(m_value);
    else
        archive.WriteInt(ADValueNone);
    archive.WriteInt(m_operator);
}

void CPropertyCompareCriterion::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    archive.ReadValue(version);
    m_attribute.Load(archive);
    m_value = ReadCriterionValue(archive);
    // op starts from the current operator before the read stores into it.
    int32_t op = m_operator;
    archive.ReadValue(op);
    m_operator = op;
}

CStringA CPropertyCompareCriterion::GetDescription() const
{
    // The label is preferred; the attribute name is used only when there is no label.
    CStringA name = m_attribute.GetLabel().IsEmpty() ? m_attribute.GetAttributeName() : m_attribute.GetLabel();
    if (!name.IsEmpty())
        name = "[" + name + "]";
    CStringA op;
    // Operators other than equals and contains get no word. With operator 5, attribute department
    // and value Sales, the text is "[department] 'Sales'".
    if (m_operator == CompareEquals)
        op = "equals";
    else if (m_operator == CompareContains)
        op = "contains";
    const CStringA value = m_value ? "'" + CStringA(m_value->ToString()) + "'" : CStringA("empty");

    CStringA text;
    // Empty parts are skipped, so no double or trailing blanks appear.
    for (const CStringA& part : {name, op, value})
        if (!part.IsEmpty()) {
            if (!text.IsEmpty())
                text += ' ';
            text += part;
        }
    return text;
}

KvADValue* CreateCriterionValue()
{
    return new KvADValueString();
}

KvADValuePtr ReadCriterionValue(KvMemoryArchive& archive)
{
    // At the end of the data no type id is read, and the archive is not marked failed.
    if (archive.IsAtEnd())
        return nullptr;
    int32_t typeId = ADValueNone;
    archive.ReadValue(typeId);
    if (typeId == ADValueNone)
        return nullptr;
    // Writers of this system store only string values; the other known
    // kinds are read whole so the record stays in step.
    KvADValuePtr value(typeId == ADValueString ? CreateCriterionValue() : CreateADValue(typeId));
    // Without a value object the body cannot be read past, so the archive is marked failed.
    if (!value) {
        archive.SetFailed();
        return nullptr;
    }
    value->Load(archive);
    return value;
}

}  // namespace AD
