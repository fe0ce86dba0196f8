// Directory answers as the directory interfaces hand them out: attributes
// under the names the caller asked for, typed by their syntax, with the
// values that do not fit the syntax left out; and their ADSVALUE and VARIANT
// forms.
#pragma once

#include <string>
#include <vector>

#include "platform/adsi/AdsMemory.h"
#include "platform/adsi/AdsTypes.h"
#include "platform/adsi/DirectoryBackend.h"
#include "platform/com/Variant.h"

namespace Adsi {

struct AdsAttribute {
    std::string name;  // as asked for (UTF-8)
    ADSTYPE type = ADSTYPE_INVALID;
    std::vector<std::string> values;  // checked against the type
};

// What the caller asks for: names, or every attribute.
struct AttributeSelection {
    std::vector<std::string> names;
    bool all = false;

    // From a wide name array; null names or (DWORD)-1: all.
    static AttributeSelection FromWide(LPWSTR* names, DWORD count);
    // The names to ask the directory for: the made-up ones left out.
    std::vector<std::string> DirectoryNames() const;
};

// The entry's attributes in the order asked for (the directory's order for
// all), distinguishedName and ADsPath made from its name; attributes with no
// usable value left out.
std::vector<AdsAttribute> SelectAttributes(const DirectoryEntry& entry, const AttributeSelection& selection,
                                           Provider provider, const std::string& server);

// Fills `count` ADSVALUEs of the attribute inside `block`; null when out of
// memory.
PADSVALUE ToAdsValues(const AdsAttribute& attribute, AdsBlock& block);

// The VARIANT form of IADs::Get; E_ADS_CANT_CONVERT_DATATYPE for syntaxes
// that have none here (large integers, times).
HRESULT ToVariant(const AdsAttribute& attribute, VARIANT* value);

}  // namespace Adsi
