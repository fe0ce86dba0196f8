/*
 * The sink library's registration entry points. The CComModule base writes the class and AppID
 * entries, then SinkRegistrar adds or removes the event binding. The binding step runs through
 * RunBindingStep, which turns its exceptions into a message box and a status. register.log is
 * written after both steps whatever the outcome, and a successful registration also makes sure the
 * resubmission secret exists.
 */
#include "sink/CKvOrdzSinkModule.h"

#include <string>

#include "base/KvException.h"
#include "message/CResubmissionToken.h"
#include "platform/com/ComError.h"
#include "platform/win32/Format.h"
#include "platform/win32/Guid.h"
#include "platform/win32/MessageBox.h"
#include "sink/CPostCategorize.h"
#include "sink/RegistrationLog.h"
#include "sink/SinkRegistrar.h"

namespace {

constexpr char kBindingName[] = "KvOrdanza";
constexpr char kCaption[] = "KvOrdanza";
constexpr UINT kBoxStyle = MB_ICONERROR | MB_TOPMOST;

const Com::ClassRegistration& PostCategorizeRegistration()
{
    // Function-local statics are built once; typeLib has to live as long as the registration,
    // which keeps only its c_str pointer.
    static const std::string typeLib = Platform::GuidToString(LIBID_KvOrdzSinkLib);
    static const Com::ClassRegistration registration{
        "PostCategorize Class", kPostCategorizeProgId, kPostCategorizeVersionIndependentProgId, "Free", "%APPID%",
        typeLib.c_str(), true};
    return registration;
}

void RegisterBinding()
{
    SinkRegistrar::RegisterSinkBinding(SinkRegistrar::kPostCategorizeEvent, kBindingName,
                                       kPostCategorizeVersionIndependentProgId, "", -1);
}

void UnregisterBindings()
{
    SinkRegistrar::UnregisterSinkBindings(SinkRegistrar::kPostCategorizeEvent, kBindingName);
}

}  // namespace

CKvOrdzSinkModule::CKvOrdzSinkModule(HMODULE self)
    : CComModule(self, {Com::ObjectEntry<CPostCategorize>(&PostCategorizeRegistration())}), m_self(self)
{
    AddRegistryScript(Com::AppIdScript("KvOrdzSink.so", "KvOrdzSink"));
    // Supplies the value for the "%APPID%" placeholder in the class registration and the AppID
    // script.
    AddReplacement("APPID", Platform::GuidToString(APPID_KvOrdzSink));
}

HRESULT CKvOrdzSinkModule::DllRegisterServer() const
{
    // RegisterServer() is evaluated before RunBindingStep is called, so the registry entries come
    // first, and the binding is attempted even when they failed.
    const HRESULT hr = RunBindingStep(RegisterServer(), &RegisterBinding);
    // Written whether or not registration succeeded.
    WriteRegistrationLog(m_self, (std::string(kBindingName) + " Registration").c_str());
    // The key of the marker on resubmitted copies. The service may run as a
    // user that cannot change the machine's registry, so it is made here.
    if (SUCCEEDED(hr) && !CResubmissionToken::EnsureSecret())
        MessageBoxA(nullptr, "The secret for resubmitted messages cannot be made in the registry.", kCaption,
                    kBoxStyle);
    return hr;
}

HRESULT CKvOrdzSinkModule::DllUnregisterServer() const
{
    const HRESULT hr = RunBindingStep(UnregisterServer(), &UnregisterBindings);
    WriteRegistrationLog(m_self, (std::string(kBindingName) + " Unregistration").c_str());
    return hr;
}

HRESULT RunBindingStep(HRESULT moduleStatus, void (*step)())
{
    // Example: with moduleStatus S_OK, a _com_error carrying E_ACCESSDENIED returns
    // E_ACCESSDENIED; when moduleStatus already failed, that earlier status is kept.
    try {
        step();
        return moduleStatus;
    } catch (const Error::KvException& e) {
        e.ShowExceptionMessage(kBoxStyle);
        // A KvException or an unknown exception gives E_FAIL even when moduleStatus already held a
        // more precise failure.
        return E_FAIL;
    } catch (const _com_error& e) {
        const std::string text = Platform::FormatString<char>("%s - %S", e.ErrorMessage(), e.Description());
        MessageBoxA(nullptr, text.c_str(), kCaption, kBoxStyle);
        // Installers read the status: a binding that was not made is a failure.
        return FAILED(moduleStatus) ? moduleStatus : e.Error();
    } catch (...) {
        MessageBoxA(nullptr, "Fatal error while registering KvOrdzSink", kCaption, kBoxStyle);
        return E_FAIL;
    }
}
