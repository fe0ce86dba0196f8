/*
 * Turns the ADSVALUE array that the directory interfaces return for one attribute into a single
 * value object of the matching kind. BuildADValue picks the kind from the syntax and appends the
 * elements in order. StringOf reads the text member for the string syntaxes.
 */
#include "rules/ad/AdsValueConversion.h"

#include "rules/ad/KvADValueBinary.h"
#include "rules/ad/KvADValueInteger.h"
#include "rules/ad/KvADValueString.h"
#include "rules/ad/KvADValueTime.h"

namespace AD {

namespace {

// Reads the union member that matches the string syntax. BuildADValue calls this only for the five
// string syntaxes, so the default arm serves ADSTYPE_NUMERIC_STRING.
LPCWSTR StringOf(ADSTYPE type, const ADSVALUE& value)
{
    switch (type) {
    case ADSTYPE_DN_STRING:
        return value.DNString;
    case ADSTYPE_CASE_EXACT_STRING:
        return value.CaseExactString;
    case ADSTYPE_CASE_IGNORE_STRING:
        return value.CaseIgnoreString;
    case ADSTYPE_PRINTABLE_STRING:
        return value.PrintableString;
    default:
        return value.NumericString;
    }
}

}  // namespace

KvADValuePtr BuildADValue(ADSTYPE type, const ADSVALUE* values, DWORD count)
{
    // A null array counts as no elements, so a known syntax still yields an empty value object
    // rather than null.
    if (!values)
        count = 0;
    switch (type) {
    case ADSTYPE_DN_STRING:
    case ADSTYPE_CASE_EXACT_STRING:
    case ADSTYPE_CASE_IGNORE_STRING:
    case ADSTYPE_PRINTABLE_STRING:
    case ADSTYPE_NUMERIC_STRING: {
        CRefCountPtr<KvADValueString> value(new KvADValueString());
        for (DWORD i = 0; i < count; ++i)
            value->Add(CStringW(StringOf(type, values[i])));
        return value;
    }
    case ADSTYPE_BOOLEAN:
    case ADSTYPE_INTEGER: {
        CRefCountPtr<KvADValueInteger> value(new KvADValueInteger());
        // Booleans share the integer kind: each flag is cast to int32_t, the same as an integer
        // element.
        for (DWORD i = 0; i < count; ++i)
            value->Add(static_cast<int32_t>(type == ADSTYPE_BOOLEAN ? values[i].Boolean : values[i].Integer));
        return value;
    }
    case ADSTYPE_OCTET_STRING: {
        CRefCountPtr<KvADValueBinary> value(new KvADValueBinary());
        // Octet strings that are empty or have a null pointer are dropped, so the binary value may
        // hold fewer elements than count.
        for (DWORD i = 0; i < count; ++i)
            if (values[i].OctetString.dwLength > 0 && values[i].OctetString.lpValue)
                value->Add(values[i].OctetString.lpValue, values[i].OctetString.dwLength);
        return value;
    }
    case ADSTYPE_UTC_TIME: {
        CRefCountPtr<KvADValueTime> value(new KvADValueTime());
        for (DWORD i = 0; i < count; ++i) {
            int64_t seconds = 0;
            // An element whose time cannot be converted is skipped rather than stored as zero
            // seconds.
            if (KvADValueTime::FromSystemTime(values[i].UTCTime, seconds))
                value->Add(seconds);
        }
        return value;
    }
    default:
        // Large integers, security descriptors and the structured syntaxes
        // have no kind here.
        return nullptr;
    }
}

}  // namespace AD
