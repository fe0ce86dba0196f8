// The first page of the hyperlink sheets: the link's text, address and
// tooltip.
#pragma once

#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPageHyperlink : public CElementPropPage {
public:
    static constexpr int kTemplateId = 326;

    CPropPageHyperlink(KvPropSheet* sheet, const Html::CHtmlAnchor& anchor);

    bool OnApply() override;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    Html::CHtmlAnchor m_anchor;
    CStringA m_text;
    CStringA m_url{"http://"};
    CStringA m_tooltip;
};

}  // namespace UI
