#include "platform/win32/AnsiCodePageSetting.h"

#include "platform/registry/Registry.h"

namespace Platform {

UINT ReadAnsiCodePageSetting()
{
    // Called from GetACP itself: this read must not convert any text.
    DWORD codePage = 0;
    if (!ReadRegistryDword(RegistryHive::Machine, "Software\\Karvelo\\Ordanza", "AnsiCodePage", codePage))
        return 0;
    return codePage;
}

}  // namespace Platform
