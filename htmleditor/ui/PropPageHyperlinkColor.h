// The second page of the hyperlink sheets: the link's colour.
#pragma once

#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPageHyperlinkColor : public CElementPropPage {
public:
    static constexpr int kTemplateId = 336;

    CPropPageHyperlinkColor(KvPropSheet* sheet, const Html::CHtmlAnchor& anchor);

    bool OnApply() override;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    Html::CHtmlAnchor m_anchor;
    int m_color = -1;
};

}  // namespace UI
