// The exports of KvHtmlEditorSupport.so, the footer editor's special
// character picker.
#include "htmleditor/support/KvHtmlEditorSupportModule.h"
#include "platform/win32/Module.h"

namespace {

const CKvHtmlEditorSupportModule g_module(KV_THIS_MODULE);

}  // namespace

KV_COM_MODULE_EXPORTS(g_module)

extern "C" KV_COM_API HRESULT DllInstall(BOOL install, LPCOLESTR commandLine)
{
    return g_module.DllInstall(install, commandLine);
}
