// Addresses typed into the designer's link and picture fields. A field
// starts out holding "http://", which alone is no address.
#pragma once

#include "platform/win32/CStringT.h"

namespace UI {

// True when the text holds more than "http://" and blanks.
bool HasAddress(const CStringA& text);

// True when the address starts with "http://", "https://" or "ftp://".
bool HasWebScheme(const CStringA& address);

// A link's address as it is written into the element: one with a scheme
// ("mailto:", "https:", "file:"...) and a relative one stay as they are;
// only a plain host name without a scheme ("www.example.com/x") gets
// "http://" in front, as it would otherwise read as a file beside the
// template.
CStringA LinkAddress(const CStringA& address);

}  // namespace UI
