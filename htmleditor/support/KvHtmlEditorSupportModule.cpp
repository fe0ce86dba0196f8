/*
 * Sets up the picker library's COM module with one class entry for CSpecialCharacterPicker and its
 * registration data, adds the AppID registry script and the APPID replacement value, and
 * implements DllInstall for machine-wide or per-user registration.
 */
#include "htmleditor/support/KvHtmlEditorSupportModule.h"

#include <string>

#include "htmleditor/support/SpecialCharacterPicker.h"
#include "platform/win32/Guid.h"
#include "platform/win32/CStringT.h"

namespace {

const Com::ClassRegistration& PickerRegistration()
{
    // Static, so the pointer from c_str stored in the registration stays valid for the whole
    // program.
    static const std::string typeLib = Platform::GuidToString(LIBID_KvHtmlEditorSupportLib);
    static const Com::ClassRegistration registration{
        .description = "SpecialCharacterPicker Class",
        .progId = kSpecialCharacterPickerProgId,
        .versionIndependentProgId = kSpecialCharacterPickerVersionIndependentProgId,
        .threadingModel = "Apartment",
        .typeLib = typeLib.c_str(),
        .programmable = true,
    };
    return registration;
}

bool IsUserCommandLine(LPCOLESTR commandLine)
{
    // A null command line means machine-wide registration.
    return commandLine && Platform::CompareNoCase<char16_t>(std::u16string_view(commandLine), u"user") == 0;
}

}  // namespace

CKvHtmlEditorSupportModule::CKvHtmlEditorSupportModule(HMODULE self)
    : CComModule(self, {Com::ObjectEntry<CSpecialCharacterPicker>(&PickerRegistration())})
{
    AddRegistryScript(Com::AppIdScript("KvHtmlEditorSupport.so", "KvHtmlEditorSupport"));
    AddReplacement("APPID", Platform::GuidToString(APPID_KvHtmlEditorSupport));
}

HRESULT CKvHtmlEditorSupportModule::DllInstall(BOOL install, LPCOLESTR commandLine) const
{
    const bool perUser = IsUserCommandLine(commandLine);
    if (!install)
        return UnregisterServer(perUser);
    const HRESULT hr = RegisterServer(perUser);
    // Rolls back a partial registration. The unregister result is ignored, so the caller gets the
    // original failure.
    if (FAILED(hr))
        UnregisterServer(perUser);
    return hr;
}
