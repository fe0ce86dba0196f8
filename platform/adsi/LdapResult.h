// LDAP result codes (server results and libldap's own client errors) as
// HRESULTs of the ERROR_DS_* family, so callers see what a directory
// client on Windows would report.
#pragma once

#include "platform/win32/WinTypes.h"

namespace Adsi {

HRESULT HresultFromLdap(int code);

}  // namespace Adsi
