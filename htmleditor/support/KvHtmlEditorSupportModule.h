// The picker library's module object: its one class, the AppID entries, and
// registration for the machine or for the current user.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComModule.h"

class KV_COM_LOCAL CKvHtmlEditorSupportModule : public CComModule {
public:
    explicit CKvHtmlEditorSupportModule(HMODULE self);

    // The command line "user" (any case, nothing else) registers for the
    // current user only. Installing unregisters again when it fails.
    HRESULT DllInstall(BOOL install, LPCOLESTR commandLine) const;
};
