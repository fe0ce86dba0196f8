// The personalisation fields: label -> directory attribute. One table per
// process; its attributes are what every user-record query asks for.
#pragma once

#include <map>

#include "rules/STLPred.h"
#include "rules/ad/KvADPropertyNamesContainer.h"

namespace AD {

class CPropertyNamesContainer : public KvADPropertyNamesContainer {
public:
    // Filled with the 42 fields.
    CPropertyNamesContainer();
    ~CPropertyNamesContainer() override;

    static CPropertyNamesContainer& GetInstance();

    // Adds the attribute and maps the label to it (a label mapped before is
    // mapped anew).
    void AddProperty(const CStringA& attributeName, int kind, const CStringA& label);

    // The text may be a placeholder "[label]": one '[' at the start and one
    // ']' at the end are removed when both are there. Labels ignore case.
    bool IsPlaceholder(const CStringA& text) const;
    // Empty when no field has that label.
    CStringA GetAttributeName(const CStringA& text) const;

private:
    std::map<CStringA, CStringA, STLPred::BinStrNoCaseLess> m_labels;
};

}  // namespace AD
