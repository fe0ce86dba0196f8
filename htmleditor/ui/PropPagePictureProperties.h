// The second page of the picture sheets: size, alignment, border and
// margins.
#pragma once

#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPagePictureProperties : public CElementPropPage {
public:
    static constexpr int kTemplateId = 325;

    CPropPagePictureProperties(KvPropSheet* sheet, const Html::CHtmlImage& image);

    bool OnApply() override;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    Html::CHtmlImage m_image;
    SizeField m_width;
    SizeField m_height;
    int m_align = 0;
    CStringA m_border;
    CStringA m_hSpace;
    CStringA m_vSpace;
};

}  // namespace UI
