// Values from what the directory interfaces hand out: one value object per
// attribute, its kind chosen by the attribute's syntax.
#pragma once

#include "platform/adsi/AdsTypes.h"
#include "rules/ad/KvADValue.h"

namespace AD {

// Strings (DN, case-exact, case-ignore, printable, numeric) -> string;
// booleans and integers -> integer; octet strings -> binary (empty ones
// skipped); UTC times -> time, their fields read as local time (times out
// of range skipped). Null for any other syntax: the attribute is not kept.
KvADValuePtr BuildADValue(ADSTYPE type, const ADSVALUE* values, DWORD count);

}  // namespace AD
