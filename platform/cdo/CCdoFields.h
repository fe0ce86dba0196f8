// A field collection: the header fields of a body part, or the settings of a
// configuration. Values put on a field wait in the collection until Update
// writes them through its store.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Variant.h"

namespace Cdo {

// Where the values of a collection live. Names arrive as given; stores
// compare them without regard to case.
class FieldStore {
public:
    virtual ~FieldStore() = default;
    virtual std::vector<std::u16string> Names() const = 0;
    // False when the field has no value.
    virtual bool Read(const std::u16string& name, CComVariant& value) const = 0;
    virtual HRESULT Write(const std::u16string& name, const VARIANT& value) = 0;
};

class CCdoFields : public CComObjectRootEx<CComMultiThreadModel>, public Fields {
public:
    KV_COM_INTERFACES(Fields)

    static HRESULT Create(std::shared_ptr<FieldStore> store, Fields** fields);

    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(VARIANT index, Field** field) override;
    HRESULT Update() override;

    // For the field objects: the waiting value, else the stored one.
    bool ReadValue(const std::u16string& name, CComVariant& value);
    void PutValue(const std::u16string& name, const VARIANT& value);

protected:
    CCdoFields() = default;
    ~CCdoFields() = default;

private:
    std::shared_ptr<FieldStore> m_store;
    std::vector<std::pair<std::u16string, CComVariant>> m_pending;  // in the order they were put
};

// Text of a value as a field store writes it (strings as they are, numbers in decimal).
std::u16string VariantText(const VARIANT& value);
// Folds A-Z for comparing field names.
std::u16string FoldName(std::u16string_view name);

}  // namespace Cdo
