// Mail addresses of directory objects: of one the picker chose, and of the
// person running the program.
#pragma once

#include "platform/win32/CStringT.h"

// The "mail" attribute of the object at `adsPath` ("LDAP://CN=...").
// False, `mail` untouched, when the object cannot be opened or its mail is
// no single text.
bool ReadObjectMail(const CStringA& adsPath, CStringA& mail);

// The mail of the directory user whose account name (sAMAccountName or uid)
// is the login name of this process's user; empty on any failure.
CStringA GetCurrentUserMailAddress();
