// What the layer knows of the directory's schema: the syntax (ADSTYPE) of an
// attribute by its name, and which names are aliases of one attribute. A
// directory answers with untyped bytes and under the schema's primary name;
// callers get the type and the name they asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/adsi/AdsTypes.h"

namespace Adsi {

// The syntax of an attribute; ADSTYPE_CASE_IGNORE_STRING for names the
// table does not hold.
ADSTYPE AdsTypeOfAttribute(std::string_view name);

// The same attribute: equal names (A-Z folded) or aliases of each other
// (street/streetAddress, l/localityName, ...).
bool IsSameAttribute(std::string_view a, std::string_view b);

// Attributes the layer makes up itself from the entry's name: never asked of
// the directory (a server may treat distinguishedName as a supertype and
// answer with every DN-valued attribute).
bool IsSynthesizedAttribute(std::string_view name);

// An INTEGER value's text (decimal, optional '-'); null when it is none.
std::optional<int64_t> ParseDirectoryInteger(std::string_view text);

}  // namespace Adsi
