#include "admin/userfilters/CDlgWrongCritMsg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QtMath>
#include <QStyle>
#include <algorithm>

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
    // Read-only, yet the caret walks the text by keys, so every line can be
    // reached and copied.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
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
    GrowToText();
}

namespace {

// Room the window manager's frame takes around a window.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

}  // namespace

void CDlgWrongCritMsg::GrowToText()
{
    auto* edit = item<QPlainTextEdit>(kText);
    // The lines as the edit lays them out.
    QSizeF lines;
    const QAbstractTextDocumentLayout* layout = edit->document()->documentLayout();
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF line = layout->blockBoundingRect(block);
        lines = QSizeF(std::max(lines.width(), line.width()), lines.height() + line.height());
    }
    // Frame and margins on both sides, and room for the caret after a
    // line's last letter (two letters' width: tab stops round up).
    const int chrome = 2 * (edit->frameWidth() + qCeil(edit->document()->documentMargin()));
    QSize wanted(qCeil(lines.width()) + chrome + 2 * edit->fontMetrics().averageCharWidth(),
                 qCeil(lines.height()) + chrome + 1);

    QSize room(wanted);
    if (const QScreen* shown = screen())
        room = shown->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight) - size() + edit->size();
    // Beyond the screen the text scrolls: the bar takes room of its own.
    const int bar = edit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, edit);
    if (wanted.height() > room.height())
        wanted.rwidth() += bar;
    if (wanted.width() > room.width())
        wanted.rheight() += bar;
    const QSize grow = (wanted.boundedTo(room) - edit->size()).expandedTo(QSize(0, 0));
    if (grow.isNull())
        return;
    edit->resize(edit->size() + grow);
    QWidget* close = item(IDOK);
    close->move(close->pos() + QPoint(grow.width(), grow.height()));
    resize(size() + grow);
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
