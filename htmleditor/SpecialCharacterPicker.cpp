/*
 * Picks the function the designer calls to get a special character. A picker set through
 * SetSpecialCharacterPicker is kept in a function-local static. When none is set, a default that
 * calls PickWithPickerClass is used instead. That default creates a fresh COM object on each use,
 * first by its registered class identifier. Only when the class is not registered does it load the
 * module beside the program. It then queries the picker interface, runs it modally, and fills the
 * caller's string only on S_OK.
 */
#include "htmleditor/SpecialCharacterPicker.h"

#include "base/KvFolders.h"
#include "htmleditor/support/ISpecialCharacterPicker.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/WinError.h"

namespace {

constexpr char kPickerModule[] = "KvHtmlEditorSupport.so";

SpecialCharacterPicker& Current()
{
    static SpecialCharacterPicker picker;
    return picker;
}

const SpecialCharacterPicker& PickerClass()
{
    // Kept static so GetSpecialCharacterPicker can hand out a reference that outlives the call.
    static const SpecialCharacterPicker picker = PickWithPickerClass;
    return picker;
}

HRESULT CreatePicker(CComPtr<IUnknown>& picker)
{
    const HRESULT hr = picker.CoCreateInstance(CLSID_SpecialCharacterPicker, nullptr, CLSCTX_ALL);
    // Success and every failure other than "not registered" are returned unchanged; only an
    // unregistered class goes on to the module beside the program.
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    // Only the installation's own module, never one found by a search path.
    const KvFsPathA program = GetModulePath(nullptr);
    // Both early returns give back REGDB_E_CLASSNOTREG, so the caller still sees the class as not
    // registered.
    if (program.IsEmpty())
        return hr;
    const KvFsPathA module = program.GetFolder().Combine(kPickerModule);
    if (!module.Exists())
        return hr;
    return Com::CreateInstanceFromModule(module.GetString(), CLSID_SpecialCharacterPicker, nullptr, IID_IUnknown,
                                         reinterpret_cast<void**>(&picker));
}

}  // namespace

const SpecialCharacterPicker& GetSpecialCharacterPicker()
{
    // An empty std::function tests false, so setting an empty picker brings back the picker class.
    return Current() ? Current() : PickerClass();
}

SpecialCharacterPicker SetSpecialCharacterPicker(SpecialCharacterPicker picker)
{
    // The stored picker is moved out before the new one is moved in, so the caller gets exactly
    // what was in use.
    SpecialCharacterPicker previous = std::move(Current());
    Current() = std::move(picker);
    return previous;
}

HRESULT PickWithPickerClass(CStringW& signCode)
{
    CComPtr<IUnknown> object;
    HRESULT hr = CreatePicker(object);
    if (FAILED(hr))
        return hr;
    // The class runs in this process: there is nothing to start before use.
    CComQIPtr<ISpecialCharacterPicker> picker(object);
    if (!picker)
        return E_NOINTERFACE;
    hr = picker->DoModal();
    // S_FALSE (cancelled) returns here without touching signCode, so the caller's string keeps its
    // old value.
    if (hr != S_OK)
        return hr;
    CComBSTR code;
    hr = picker->GetSignCode(&code);
    if (FAILED(hr))
        return hr;
    signCode = CStringW(code.View());
    return S_OK;
}
