/*
 * A background page reads colour and picture through the subclass's ReadBackground and keeps them
 * in members exchanged with the colour button, checkbox and path edit. On OK it writes back
 * through WriteBackground only the parts whose controls changed. The checkbox enables the path
 * edit, and the browse button fills it.
 */
#include "htmleditor/ui/PropPageBackground.h"

#include <QCheckBox>

#include "htmleditor/ui/EditBrowseCtrl.h"
#include "htmleditor/ui/PictureFiles.h"
#include "libraries/kvui/KvQtText.h"

namespace UI {

CPropPageBackground::CPropPageBackground(KvPropSheet* sheet, int templateId, int width, int readMessage,
                                         int writeMessage)
    : CElementPropPage(sheet, templateId, "Background", width, 183), m_readMessage(readMessage),
      m_writeMessage(writeMessage)
{
    AddLabel("Color:", -1, 7, 10, 40);
    AddColorButton(1020, 50, 7);
    auto* use = place(new QCheckBox(QStringLiteral("Use background picture"), this), 1041, 7, 30, 186, 10);
    AddBrowseEdit(1002, 7, 44, 186)->SetBrowseHandler([this](int) { Browse(); });
    connectGuarded(use, &QCheckBox::clicked, [this](bool) {
        // Reads the controls first so m_usePicture holds the new check state before the path is
        // enabled or disabled.
        readFields();
        EnablePath();
    });
}

void CPropPageBackground::onInitDialog()
{
    ReadElement(m_readMessage, [this] {
        if (IsElementEmpty())
            return;
        ReadBackground(m_color, m_path);
        // A non-empty background counts as a picture in use.
        m_usePicture = !m_path.IsEmpty();
    });
    item<CEditBrowseCtrl>(1002)->EnableFileBrowseButton();
    writeFields();
    // Reading straight back makes the members match what the controls now show.
    readFields();
    EnablePath();
}

void CPropPageBackground::exchangeFields(KvDataExchange& dx)
{
    DdxColor(dx, 1020, m_color);
    DdxCheck(dx, 1041, m_usePicture);
    DdxText(dx, 1002, m_path);
}

void CPropPageBackground::EnablePath() { item(1002)->setEnabled(m_usePicture); }

void CPropPageBackground::Browse()
{
    const QString chosen = BrowsePictureFile(this, item<QLineEdit>(1002)->text());
    if (chosen.isEmpty())
        return;
    m_path = AnsiFromQString(chosen);
    writeFields();
}

bool CPropPageBackground::OnApply()
{
    readFields();
    const bool written = WriteElement(m_writeMessage, [this] {
        if (IsElementEmpty())
            return;
        std::optional<int> color;
        std::optional<CStringA> picture;
        if (Changed({1020}))
            color = m_color;
        if (Changed({1041, 1002}))
            picture = m_usePicture ? m_path : CStringA();
        WriteBackground(color, picture);
    });
    return written && CElementPropPage::OnApply();
}

}  // namespace UI
