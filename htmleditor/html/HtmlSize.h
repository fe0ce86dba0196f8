// A width or height as the property pages edit it.
#pragma once

#include "platform/win32/CStringT.h"

namespace Html {

struct CHtmlSize {
    CStringA value;        // the number without unit
    bool percent = false;  // a percentage; otherwise pixels
};

}  // namespace Html
