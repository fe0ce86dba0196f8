#include "rules/KvEmailAddress.h"

namespace {

// Characters an address typed by the administrator may not hold.
constexpr const char* kForbidden = " \\/:;'\"?,<>|[]{}()+=!#$%^&*";

}  // namespace

bool KvEmailAddress::IsValid() const
{
    if (IsEmpty() || FindOneOf(kForbidden) >= 0)
        return false;
    const int at = Find('@');
    if (at <= 0 || Find('@', at + 1) >= 0)
        return false;
    const int dot = ReverseFind('.');
    return dot >= at + 2 && dot != GetLength() - 1;
}

CStringA KvEmailAddress::GetDomain() const
{
    const int at = Find('@');
    return at < 0 ? CStringA() : Mid(at + 1);
}
