// Where the ANSI code page comes from: the registry value `AnsiCodePage`
// under the product's key. Implemented by the registry layer.
#pragma once

#include "platform/win32/WinTypes.h"

namespace Platform {
// The configured ANSI code page, or 0 when none is configured.
UINT ReadAnsiCodePageSetting();
}  // namespace Platform
