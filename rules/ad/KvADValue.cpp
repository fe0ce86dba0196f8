/*
 * Builds the four value kinds from their stored type ids, and holds the small helpers their Load
 * and ToString methods share.
 */
#include "rules/ad/KvADValue.h"

#include "rules/ad/KvADValueBinary.h"
#include "rules/ad/KvADValueInteger.h"
#include "rules/ad/KvADValueString.h"
#include "rules/ad/KvADValueTime.h"

namespace AD {

KvADValue::~KvADValue() = default;

KvADValue* CreateADValue(int typeId)
{
    switch (typeId) {
    case ADValueBinary:
        return new KvADValueBinary();
    case ADValueInteger:
        return new KvADValueInteger();
    case ADValueString:
        return new KvADValueString();
    case ADValueTime:
        return new KvADValueTime();
    default:
        return nullptr;
    }
}

KvADValuePtr ReadADValue(KvMemoryArchive& archive)
{
    // CreateADValue is the factory the archive calls with the type id it reads.
    return archive.ReadObject<KvADValue>(CreateADValue);
}

void AppendElementText(CStringW& text, const CStringW& item)
{
    // For example, appending "a" and then "b" to an empty text gives "a ;b".
    if (!text.IsEmpty())
        text += u" ;";
    text += item;
}

bool ReadIntItem(KvMemoryArchive& archive, int32_t& value)
{
    constexpr DWORD kIntItemSize = 8;
    // Checking the room first lets a short tail end the body cleanly instead of reading part of an
    // item.
    if (archive.GetRemaining() < kIntItemSize)
        return false;
    archive.ReadValue(value);
    return true;
}

}  // namespace AD
