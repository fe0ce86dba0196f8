/*
 * Builds the Appearance page of the picture sheets and carries an image's width, height,
 * alignment, border and margins between the element and the page's controls. The constructor only
 * lays out controls. onInitDialog reads the element into the member fields, fills the alignment
 * list and then pushes the fields into the controls. OnApply pulls the controls back and writes
 * only the attributes whose controls changed, and exchangeFields is the one id-to-field map that
 * both directions use. An empty image keeps the defaults on open and gets nothing written on
 * apply.
 */
#include "htmleditor/ui/PropPagePictureProperties.h"

#include <QComboBox>
#include <QLabel>

namespace UI {

namespace {
constexpr int kIdsReadFailed = 124;
constexpr int kIdsWriteFailed = 127;
// In the order of Html::ImageAlign.
constexpr const char* kAlignItems[] = {"",     "AbsBottom", "AbsMiddle", "Baseline", "Bottom",
                                       "Left", "Middle",    "Right",     "TextTop",  "Top"};
}  // namespace

CPropPagePictureProperties::CPropPagePictureProperties(KvPropSheet* sheet, const Html::CHtmlImage& image)
    : CElementPropPage(sheet, kTemplateId, "Appearance", 200, 166), m_image(image)
{
    // Each number edit is made first and handed to its label as buddy, so the label's mnemonic
    // focuses it. The spin after it is bound to that edit by id and limited to 1 through 65535;
    // border and margins start at 0.
    AddLabel("Width:", -1, 7, 9, 60)->setBuddy(AddNumberEdit(1002, 80, 7));
    AddSpin(1032, 1002, 1, 65535);
    AddRadioPair(1044, "In pi&xels", 1045, "In per&cent", 80, 22, 55, 60);
    AddLabel("Height:", -1, 7, 39, 60)->setBuddy(AddNumberEdit(1003, 80, 37));
    AddSpin(1033, 1003, 1, 65535);
    AddRadioPair(1046, "In pix&els", 1047, "In perce&nt", 80, 52, 55, 60);
    auto* align = place(new QComboBox(this), 1048, 80, 70, 80, 14);
    AddLabel("&Alignment:", -1, 7, 72, 60)->setBuddy(align);
    AddLabel("&Border thickness:", -1, 7, 94, 72)->setBuddy(AddNumberEdit(1006, 80, 92));
    AddSpin(1029, 1006, 0, 65535);
    AddLabel("&Horizontal margin:", -1, 7, 112, 72)->setBuddy(AddNumberEdit(1004, 80, 110));
    AddSpin(1030, 1004, 0, 65535);
    AddLabel("&Vertical margin:", -1, 7, 130, 72)->setBuddy(AddNumberEdit(1005, 80, 128));
    AddSpin(1031, 1005, 0, 65535);
}

void CPropPagePictureProperties::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (m_image.IsEmpty())
            return;
        m_width = m_image.GetWidth();
        m_height = m_image.GetHeight();
        m_border = m_image.GetBorder();
        m_hSpace = m_image.GetHSpace();
        m_vSpace = m_image.GetVSpace();
        m_align = m_image.GetAlign();
    });
    auto* align = item<QComboBox>(1048);
    // Items go in the enum's order with the blank one at index 0, so the index read into m_align
    // selects its text when writeFields runs.
    for (const char* text : kAlignItems)
        align->addItem(QString::fromLatin1(text));
    writeFields();
}

void CPropPagePictureProperties::exchangeFields(KvDataExchange& dx)
{
    DdxSize(dx, 1002, 1044, m_width);
    DdxSize(dx, 1003, 1046, m_height);
    DdxComboIndex(dx, 1048, m_align);
    DdxText(dx, 1006, m_border);
    DdxText(dx, 1004, m_hSpace);
    DdxText(dx, 1005, m_vSpace);
}

bool CPropPagePictureProperties::OnApply()
{
    readFields();
    const bool written = WriteElement(kIdsWriteFailed, [this] {
        if (m_image.IsEmpty())
            return;
        // Width counts as changed when its edit or either unit radio button changed, so switching
        // pixels to percent alone rewrites it.
        if (Changed({1002, 1044, 1045}))
            m_image.SetWidth(m_width.ToSize());
        if (Changed({1003, 1046, 1047}))
            m_image.SetHeight(m_height.ToSize());
        if (Changed({1006}))
            m_image.SetBorder(m_border);
        if (Changed({1005}))
            m_image.SetVSpace(m_vSpace);
        if (Changed({1004}))
            m_image.SetHSpace(m_hSpace);
        if (Changed({1048}))
            m_image.SetAlign(m_align);
    });
    // The base OnApply runs only after a successful write; false keeps the sheet open.
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
