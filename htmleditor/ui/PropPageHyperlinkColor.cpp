/*
 * The link colour page reads the anchor's colour into one member and shows it in a colour button.
 * On OK it writes the colour back only when the button differs from what it first showed.
 */
#include "htmleditor/ui/PropPageHyperlinkColor.h"

namespace UI {

namespace {
constexpr int kIdsWriteFailed = 122;
constexpr int kIdsReadFailed = 123;
}  // namespace

CPropPageHyperlinkColor::CPropPageHyperlinkColor(KvPropSheet* sheet, const Html::CHtmlAnchor& anchor)
    : CElementPropPage(sheet, kTemplateId, "Color", 200, 54), m_anchor(anchor)
{
    AddLabel("Color:", -1, 7, 10, 40);
    AddColorButton(1020, 50, 7);
}

void CPropPageHyperlinkColor::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (!m_anchor.IsEmpty())
            m_color = m_anchor.GetColor();
    });
    writeFields();
}

void CPropPageHyperlinkColor::exchangeFields(KvDataExchange& dx) { DdxColor(dx, 1020, m_color); }

bool CPropPageHyperlinkColor::OnApply()
{
    readFields();
    const bool written = WriteElement(kIdsWriteFailed, [this] {
        // An empty anchor is neither read nor written, yet OK still succeeds.
        if (!m_anchor.IsEmpty() && Changed({1020}))
            m_anchor.SetColor(m_color);
    });
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
