// Addresses typed into the designer's link and picture fields. A field
// starts out holding "http://", which alone is no address.
#pragma once

#include "platform/win32/CStringT.h"

namespace UI {

// True when the text holds more than "http://" and blanks.
bool HasAddress(const CStringA& text);

// True when the address starts with "http://", "https://" or "ftp://".
bool HasWebScheme(const CStringA& address);

}  // namespace UI
