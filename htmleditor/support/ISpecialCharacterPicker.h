// The special character picker as its clients see it: the class
// SpecialCharacterPicker of KvHtmlEditorSupport.so, created by its CLSID.
//
//   CComPtr<ISpecialCharacterPicker> picker;
//   picker.CoCreateInstance(CLSID_SpecialCharacterPicker, nullptr, CLSCTX_ALL);
//   if (picker->DoModal() == S_OK) { CComBSTR code; picker->GetSignCode(&code); ... }
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

struct ISpecialCharacterPicker : IDispatch {
    // Shows the picker over the active window: S_OK when a character was
    // chosen, S_FALSE when the picker was closed without one, E_OUTOFMEMORY
    // when the chosen code could not be kept (it is null then).
    virtual HRESULT DoModal() = 0;
    // A new copy of the entity text of the last choice ("&euro;", "&#260;"),
    // which the caller frees; null before any choice.
    virtual HRESULT GetSignCode(BSTR* code) = 0;

protected:
    ~ISpecialCharacterPicker() = default;
};
KV_DECLARE_IID(ISpecialCharacterPicker, "{6B2E4F31-8C7A-4D19-9E52-3A1F0C7D8B64}")

KV_DEFINE_GUID(CLSID_SpecialCharacterPicker, "{A41C7E58-2D93-4B6F-8A15-E07C3B9D4F22}");
KV_DEFINE_GUID(LIBID_KvHtmlEditorSupportLib, "{3D8F1A27-5B4E-4C60-B2D9-71E8A6C05F13}");
KV_DEFINE_GUID(APPID_KvHtmlEditorSupport, "{C92B5D04-7E1F-4A38-9D6C-48F2E1B7A095}");

inline constexpr char kSpecialCharacterPickerProgId[] = "KvHtmlEditorSupport.SpecialCharacterP.1";
inline constexpr char kSpecialCharacterPickerVersionIndependentProgId[] = "KvHtmlEditorSupport.SpecialCharacterPic";
