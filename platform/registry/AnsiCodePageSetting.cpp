#include "platform/win32/AnsiCodePageSetting.h"

namespace Platform {

UINT ReadAnsiCodePageSetting()
{
    return 0;
}

}  // namespace Platform
