// The source properties of a binding, kept in memory: the binding reads them
// when it is opened and writes them with its own Save.
#pragma once

#include <vector>

#include "platform/smtpsvc/CEventItemT.h"

namespace SmtpSvc {

class CEventPropertyBag : public CComObjectRootEx<CComMultiThreadModel>,
                          public IEventPropertyBag,
                          public CEventErrorInfo {
public:
    KV_COM_INTERFACES(IEventPropertyBag, ISupportErrorInfo)

    static HRESULT Create(std::vector<SeoStore::NamedValue> values, IEventPropertyBag** out,
                          CEventPropertyBag** object);
    std::vector<SeoStore::NamedValue> GetValues();

    HRESULT Item(VARIANT* name, VARIANT* value) override;
    HRESULT Name(LONG index, BSTR* name) override;
    HRESULT Add(BSTR name, VARIANT* value) override;
    HRESULT Remove(VARIANT* name) override;
    HRESULT get_Count(LONG* count) override;

private:
    // The entry of a name (A-Z folded), or end.
    std::vector<SeoStore::NamedValue>::iterator Find(const std::string& name);
    // The entry a VARIANT names; E_INVALIDARG when it is no text. Call under the lock.
    HRESULT Find(const VARIANT* name, std::vector<SeoStore::NamedValue>::iterator& entry);

    std::vector<SeoStore::NamedValue> m_values;
};

}  // namespace SmtpSvc
