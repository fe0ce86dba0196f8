// The first page of the picture sheets: where the picture comes from (a
// local file or a web address), its tooltip and the link around it.
#pragma once

#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPagePictureGeneral : public CElementPropPage {
public:
    static constexpr int kTemplateId = 327;
    enum Source { LocalPicture = 0, WebPicture = 1 };

    CPropPagePictureGeneral(KvPropSheet* sheet, const Html::CHtmlImage& image, const CStringA& hyperlink);

    bool OnApply() override;
    // The link to put around the picture, trimmed.
    CStringA GetHyperlink() const;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    void Browse();
    void EnableSourceFields();

    Html::CHtmlImage m_image;
    int m_source = LocalPicture;
    CStringA m_localPath;
    CStringA m_webAddress{"http://"};
    CStringA m_tooltip;
    CStringA m_hyperlink;
    CStringA m_chosenSource;
};

}  // namespace UI
