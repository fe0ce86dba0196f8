/*
 * Provides the shared building steps of the preview dialogs. CreateToolBar moves every control
 * placed so far down by the toolbar's height, so it must run after CreateHeader, CreateViews and
 * the other controls. OnViewHtml and OnViewText choose which of the two stacked views shows. Enter
 * always goes to OnEnter, and resizing keeps the toolbar as wide as the dialog.
 */
#include "admin/preview/CDlgPageViews.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QTextEdit>

#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"

namespace {
constexpr int kToolBarBitmap = 187;
constexpr QRgb kMaskColour = 0x00FF00;
}  // namespace

CDlgPageViews::CDlgPageViews(int templateId, QWidget* parent) : KvGripperDialog(templateId, parent) {}

CDlgPageViews::~CDlgPageViews() = default;

void CDlgPageViews::CreateHeader(int lineId, int groupId, int width, int groupHeight)
{
    auto* line = place(new QFrame(this), lineId, 0, 0, width, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // With a width of 341, the group box is 327 wide, starting at x 7.
    place(new QGroupBox(this), groupId, 7, 4, width - 14, groupHeight);
}

void CDlgPageViews::CreateViews(int browserId, int textViewId, int x, int y, int width, int height)
{
    m_explorer = CreateExplorer(this);
    place(m_explorer->Widget(), browserId, x, y, width, height);
    m_textView = place(new QTextEdit(this), textViewId, x, y, width, height);
    m_textView->setReadOnly(true);
    // "Courier New", or the fixed-width font standing in for it.
    QFont font(QStringLiteral("Courier New"));
    // The TypeWriter hint lets Qt fall back to a fixed-width font when Courier New is missing.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    m_textView->setFont(font);
}

void CDlgPageViews::CreateToolBar(int toolbarId, std::initializer_list<KvToolBarPosition> positions)
{
    // The toolbar's buttons fire the commands registered on the dialog's own command table.
    m_toolbar = new KvToolBar2(this, &commands());
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->CreateToolBar(toolbarId, kToolBarBitmap, QSize(130, 38), QSize(32, 32), kMaskColour,
                             TBSTYLE_FLAT | TBSTYLE_LIST);
    m_toolbar->SetNextPositions(positions);
    m_toolbar->Layout();

    const int toolbarHeight = m_toolbar->sizeHint().height();
    // Only direct children move, and never the toolbar itself. With a toolbar 40 high, for
    // example, a control at y 12 moves to 52.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != m_toolbar)
            child->move(child->x(), child->y() + toolbarHeight);
    resize(width(), height() + toolbarHeight);
    m_toolbar->setGeometry(0, 0, width(), toolbarHeight);
}

void CDlgPageViews::GiveToolBarKeys()
{
    // Collects the mnemonic letters the dialog already uses, so the toolbar buttons get different
    // ones.
    QSet<QChar> taken = KvMnemonicsOf(this);
    for (QAction* action : m_toolbar->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
            action->setIconText(KvWithMnemonic(action->iconText(), taken));
}

void CDlgPageViews::OnViewHtml()
{
    m_textView->hide();
    m_explorer->Widget()->show();
}

void CDlgPageViews::OnViewText()
{
    m_explorer->Widget()->hide();
    m_textView->show();
}

void CDlgPageViews::keyPressEvent(QKeyEvent* event)
{
    // Return and keypad Enter are consumed here, so the dialog's default button never sees them
    // and the dialog stays open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        KvGuard([this] { OnEnter(); });
        return;
    }
    KvGripperDialog::keyPressEvent(event);
}

void CDlgPageViews::resizeEvent(QResizeEvent* event)
{
    KvGripperDialog::resizeEvent(event);
    // Before CreateToolBar runs there is no toolbar, and a resize only lays out the dialog.
    if (m_toolbar)
        m_toolbar->resize(width(), m_toolbar->height());
}
