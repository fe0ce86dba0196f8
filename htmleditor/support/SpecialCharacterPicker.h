// The picker's COM class: each DoModal shows a new picker dialog; the
// entity text of the last choice stays with the object.
#pragma once

#include "htmleditor/support/ISpecialCharacterPicker.h"
#include "platform/com/ObjectRoot.h"

class KV_COM_LOCAL CSpecialCharacterPicker : public CComObjectRootEx<CComSingleThreadModel>,
                                             public CComCoClass<CSpecialCharacterPicker, &CLSID_SpecialCharacterPicker>,
                                             public Com::IDispatchStubImpl<ISpecialCharacterPicker> {
public:
    KV_COM_INTERFACES(ISpecialCharacterPicker, Com::Alias<IDispatch, ISpecialCharacterPicker>)

    void FinalRelease();

    HRESULT DoModal() override;
    HRESULT GetSignCode(BSTR* code) override;

private:
    BSTR m_signCode = nullptr;
};
