#include "admin/userfilters/CDlgWrongCritMsg.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

CDlgWrongCritMsg::CDlgWrongCritMsg(const QString& text, QWidget* parent)
    : KvDialog(IDD_WRONG_CRITERIA, parent), m_text(text)
{
    setWindowTitle(TemplateText(*this, 0));
    setTemplateSize(236, 54);
    place(new QLabel(this), kIcon, 7, 7, 21, 20);
    auto* edit = place(new QPlainTextEdit(this), kText, 35, 7, 194, 26);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(2);
    // Tab stops every 32 dialog units, as an edit control has them.
    edit->setTabStopDistance(units().Rect(0, 0, 32, 0).width());
    PlaceButton(*this, IDOK, 179, 36);
}

void CDlgWrongCritMsg::onInitDialog()
{
    KvDialog::onInitDialog();
    const QImage strip = KvResourceStore::Instance().Bitmap(IDB_CONFLICT_LARGE);
    const std::vector<QPixmap> images = KvCutStrip(strip, QSize(32, 32), 0x00FF00);
    if (!images.empty())
        item<QLabel>(kIcon)->setPixmap(images.front());
}

void CDlgWrongCritMsg::exchangeFields(KvDataExchange& dx)
{
    // The edit shows line breaks of the text whether they are CR LF or LF.
    QString shown = QString(m_text).replace("\r\n", "\n");
    DdxText(dx, kText, shown);
}

void ShowCriterionMessage(const QString& text)
{
    CDlgWrongCritMsg dialog(text);
    KvUi().RunModal(dialog);
}
