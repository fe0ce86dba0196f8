/*
 * A property sheet, tabbed or wizard, on a KvDialog. Pages are added first; onInitDialog then
 * builds the frame once (header band, tabs or wizard buttons, a stack holding the pages) and shows
 * the first page. Every move between pages passes LeavePage, the page's OnKillActive, then
 * ActivatePage, which runs a page's onInitDialog on first use, shows its header and calls
 * OnSetActive. m_active is the shown page's index. Only pages marked m_initialised get OnApply and
 * OnCancel, and the sheet deletes all its pages.
 */
#include "libraries/kvui/KvPropSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiTexts.h"

namespace {

QPushButton* MakeButton(QWidget* parent, const QString& text, int id)
{
    auto* button = new QPushButton(text, parent);
    KvSetControlId(button, id);
    // No button becomes default just by having focus, so Enter keeps going to the button the sheet
    // chose.
    button->setAutoDefault(false);
    return button;
}

QFrame* MakeLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

KvPropSheet::KvPropSheet(const QString& caption, QWidget* parent, int firstPage)
    : KvDialog(0, parent), m_caption(caption), m_firstPage(firstPage)
{
}

KvPropSheet::KvPropSheet(int captionId, QWidget* parent, int firstPage)
    : KvPropSheet(KvString(captionId), parent, firstPage)
{
}

KvPropSheet::~KvPropSheet()
{
    // The sheet owns every page handed to AddPage, including pages that were never shown.
    for (KvPropPage*& page : m_pages) {
        delete page;
        page = nullptr;
    }
    m_pages.clear();
}

// Pages must be added before onInitDialog, because BuildFrame reads m_pages once for the tabs and
// the stack.
void KvPropSheet::AddPage(KvPropPage* page)
{
    page->m_sheet = this;
    page->hide();
    m_pages.push_back(page);
}

KvPropPage* KvPropSheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int KvPropSheet::GetPageIndex(const KvPropPage* page) const
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)] == page)
            return i;
    return -1;
}

void KvPropSheet::BuildFrame()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_headerBand = new QWidget(this);
    m_headerBand->setAutoFillBackground(true);
    QPalette white = m_headerBand->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_headerBand->setPalette(white);
    auto* header = new QHBoxLayout(m_headerBand);
    header->setContentsMargins(units().X(11), units().Y(6), units().X(7), units().Y(6));
    auto* texts = new QVBoxLayout();
    m_headerTitle = new QLabel(m_headerBand);
    QFont bold = m_headerTitle->font();
    bold.setBold(true);
    m_headerTitle->setFont(bold);
    m_headerSubtitle = new QLabel(m_headerBand);
    m_headerSubtitle->setWordWrap(true);
    // Room for a subtitle of two lines on every page, as the band keeps its
    // height from page to page.
    m_headerSubtitle->setMinimumHeight(2 * m_headerSubtitle->fontMetrics().lineSpacing());
    m_headerSubtitle->setContentsMargins(units().X(10), 0, 0, 0);
    texts->addWidget(m_headerTitle);
    texts->addWidget(m_headerSubtitle);
    texts->addStretch();
    header->addLayout(texts, 1);
    m_headerPicture = new QLabel(m_headerBand);
    if (!m_headerImage.isNull())
        m_headerPicture->setPixmap(QPixmap::fromImage(m_headerImage));
    header->addWidget(m_headerPicture, 0, Qt::AlignTop);
    layout->addWidget(m_headerBand);
    // The band exists in both modes but shows only in a wizard; ShowHeader later sets it page by
    // page.
    m_headerBand->setVisible(m_wizard);
    if (m_wizard)
        layout->addWidget(MakeLine(this));

    if (!m_wizard) {
        m_tabs = new QTabBar(this);
        m_tabs->setExpanding(false);
        for (KvPropPage* page : m_pages)
            m_tabs->addTab(page->Caption());
    }

    // Tabs sit on a framed pane; wizard pages stand on the dialog itself.
    m_stack = new QStackedWidget(this);
    QSize largest;
    for (KvPropPage* page : m_pages) {
        // The stack is as large as the largest page in each direction: pages of 300x200 and
        // 250x260 give 300x260, so switching pages never resizes the dialog.
        largest = largest.expandedTo(page->size());
        m_stack->addWidget(page);
    }
    m_stack->setMinimumSize(largest);
    auto* body = new QVBoxLayout();
    body->setSpacing(0);
    body->setContentsMargins(units().X(7), units().Y(7), units().X(7), m_wizard ? units().Y(7) : 0);
    if (m_tabs) {
        body->addWidget(m_tabs);
        auto* pane = new QFrame(this);
        pane->setFrameShape(QFrame::StyledPanel);
        auto* inside = new QVBoxLayout(pane);
        inside->setContentsMargins(1, 1, 1, 1);
        inside->addWidget(m_stack);
        body->addWidget(pane, 1);
    } else {
        body->addWidget(m_stack, 1);
    }
    layout->addLayout(body, 1);
    if (m_wizard)
        layout->addWidget(MakeLine(this));

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(units().X(7), units().Y(7), units().X(7), units().Y(7));
    buttons->addStretch();
    if (m_wizard) {
        m_back = MakeButton(this, KvUiText(kIdsButtonBack), ID_WIZBACK);
        m_next = MakeButton(this, KvUiText(kIdsButtonNext), ID_WIZNEXT);
        m_finish = MakeButton(this, KvUiText(kIdsButtonFinish), ID_WIZFINISH);
        buttons->addWidget(m_back);
        buttons->addWidget(m_next);
        buttons->addWidget(m_finish);
        connect(m_back, &QPushButton::clicked, this, [this] { KvGuard([this] { PressBack(); }); });
        connect(m_next, &QPushButton::clicked, this, [this] { KvGuard([this] { PressNext(); }); });
        connect(m_finish, &QPushButton::clicked, this, [this] { KvGuard([this] { PressFinish(); }); });
    } else {
        m_ok = MakeButton(this, KvUiText(kIdsButtonOk), IDOK);
        // Enter in a field presses OK.
        m_ok->setDefault(true);
        buttons->addWidget(m_ok);
        connect(m_ok, &QPushButton::clicked, this, [this] { KvGuard([this] { PressOk(); }); });
    }
    m_cancel = MakeButton(this, KvUiText(kIdsButtonCancel), IDCANCEL);
    buttons->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &KvPropSheet::reject);
    // Apply appears only on tabbed sheets that ask for it, and starts disabled until a page calls
    // SetModified(true).
    if (!m_wizard && m_applyShown) {
        m_apply = MakeButton(this, KvUiText(kIdsButtonApply), ID_APPLY_NOW);
        m_apply->setEnabled(false);
        buttons->addWidget(m_apply);
        connect(m_apply, &QPushButton::clicked, this, [this] { KvGuard([this] { ApplyAll(); }); });
    }
    layout->addLayout(buttons);

    AddPageKeys();

    if (m_tabs)
        connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
            KvGuard([this, index] {
                // The tab bar also reports index changes made in code, as in StepPage; the active
                // page's own index needs no move.
                if (index == m_active)
                    return;
                // A refused leave puts the tab back under a blocker, so this handler does not run
                // again for the restore.
                if (!LeavePage()) {
                    const QSignalBlocker blocker(m_tabs);
                    m_tabs->setCurrentIndex(m_active);
                    return;
                }
                ActivatePage(index);
            });
        });
}

void KvPropSheet::AddPageKeys()
{
    // As in desktop property sheets: Ctrl+Tab and Ctrl+PageDown go to the
    // next page, Ctrl+Shift+Tab and Ctrl+PageUp back, whatever field has
    // the keys (a spin box would take Ctrl+PageDown for itself).
    const auto bind = [this](QKeyCombination key, int step) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { KvGuard([this, step] { StepPage(step); }); });
    };
    bind(Qt::ControlModifier | Qt::Key_Tab, 1);
    bind(Qt::ControlModifier | Qt::Key_PageDown, 1);
    // X11 gives Shift+Tab as Backtab.
    bind(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab, -1);
    bind(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Tab, -1);
    bind(Qt::ControlModifier | Qt::Key_PageUp, -1);
}

void KvPropSheet::StepPage(int step)
{
    // With fewer than two pages there is no other page to step to.
    if (GetPageCount() < 2)
        return;
    if (m_wizard) {
        // A wizard steps as its buttons do, through the page's checks; it
        // never goes round past the last page.
        QPushButton* button = step > 0 ? m_next : m_back;
        if (button && button->isVisible() && button->isEnabled())
            step > 0 ? PressNext() : PressBack();
        return;
    }
    // Focus is read before the switch: keys pressed on the tab bar keep focus there, and elsewhere
    // the caret moves into the new page.
    const bool onTabs = m_tabs->hasFocus();
    const int previous = m_active;
    // The tabs go round, as a tab control does; a page that refuses to be
    // left keeps the sheet where it is.
    m_tabs->setCurrentIndex((m_active + step + GetPageCount()) % GetPageCount());
    // m_active is unchanged when the old page refused to be left, and then the focus stays put.
    if (m_active != previous && !onTabs)
        FocusFirstField(GetActivePage());
}

void KvPropSheet::FocusFirstField(KvPropPage* page)
{
    // The focus chain is followed from the page until it leaves the page's descendants or comes
    // back round to the page.
    for (QWidget* control = page->nextInFocusChain(); control != page && page->isAncestorOf(control);
         control = control->nextInFocusChain())
        if (control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::TabFocusReason);
            // As Tab would leave it: a field's text selected, so that typing
            // replaces it.
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->selectAll();
            return;
        }
}

void KvPropSheet::onInitDialog()
{
    BuildFrame();
    setWindowTitle(m_caption);
    // A first page out of range falls back to page 0.
    if (!m_pages.empty())
        ActivatePage(m_firstPage >= 0 && m_firstPage < GetPageCount() ? m_firstPage : 0);
    // A tabbed sheet opens with the caret in the page's first field (wizard
    // pages place it themselves).
    if (KvPropPage* page = m_wizard ? nullptr : GetActivePage())
        FocusFirstField(page);
    // The size is fitted after the first page is active, so the window fits the whole frame.
    adjustSize();
}

void KvPropSheet::ShowHeader(const KvPropPage* page)
{
    if (!m_wizard)
        return;
    m_headerBand->setVisible(page->HasHeader());
    m_headerTitle->setText(page->HeaderTitle());
    m_headerSubtitle->setText(page->HeaderSubtitle());
    // A page with an empty caption keeps the sheet's own caption in the title.
    setWindowTitle(page->Caption().isEmpty() ? m_caption : page->Caption());
}

void KvPropSheet::ActivatePage(int index)
{
    KvPropPage* page = GetPage(index);
    if (!page)
        return;
    // The flag is set before the call, so a page whose init raises is not initialised a second
    // time on a later visit.
    if (!page->m_initialised) {
        page->m_initialised = true;
        KvGuard([page] { page->onInitDialog(); });
    }
    m_active = index;
    m_stack->setCurrentWidget(page);
    if (m_tabs) {
        // Setting the tab under a blocker keeps the tab handler from calling LeavePage on a page
        // that was already left.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    ShowHeader(page);
    // OnSetActive runs last, so the wizard buttons it sets are not changed again by the steps
    // above it.
    KvGuard([page] { page->OnSetActive(); });
}

bool KvPropSheet::LeavePage()
{
    KvPropPage* page = GetActivePage();
    bool valid = false;
    // If OnKillActive raises, valid stays false and the page is not left.
    return !page || (KvGuard([&] { valid = page->OnKillActive(); }) && valid);
}

void KvPropSheet::SetWizardButtons(int buttons)
{
    m_wizardButtons = buttons;
    // The flags are stored even when the wizard buttons do not exist yet, or when the sheet is
    // tabbed.
    if (!m_wizard || !m_back)
        return;
    // Example: Back with a disabled Finish keeps Back enabled, hides Next and shows Finish
    // disabled.
    const bool finish = buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    m_back->setEnabled(buttons & PSWIZB_BACK);
    m_next->setVisible(!finish);
    m_next->setEnabled(buttons & PSWIZB_NEXT);
    m_finish->setVisible(finish);
    m_finish->setEnabled(buttons & PSWIZB_FINISH);
    QPushButton* preferred = finish ? m_finish : m_next;
    // A button is made default only while enabled, so Enter never aims at a button that cannot be
    // pressed.
    preferred->setDefault(preferred->isEnabled());
}

void KvPropSheet::SetModified(bool modified)
{
    if (m_apply)
        m_apply->setEnabled(modified);
}

void KvPropSheet::MoveTo(int result, int neighbour)
{
    // A result of 0 means the neighbour; any other result is a template id, and the last page with
    // that id wins.
    int target = neighbour;
    if (result != 0) {
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[static_cast<size_t>(i)]->TemplateId() == result)
                target = i;
    }
    // An unknown id or an index past the ends stays put without running the page's checks.
    if (target < 0 || target >= GetPageCount() || !LeavePage())
        return;
    ActivatePage(target);
}

void KvPropSheet::PressBack()
{
    KvPropPage* page = GetActivePage();
    int result = -1;
    // A hook that raises or answers -1 leaves the wizard on its page.
    if (page && KvGuard([&] { result = page->OnWizardBack(); }) && result != -1)
        MoveTo(result, m_active - 1);
}

void KvPropSheet::PressNext()
{
    KvPropPage* page = GetActivePage();
    int result = -1;
    if (page && KvGuard([&] { result = page->OnWizardNext(); }) && result != -1)
        MoveTo(result, m_active + 1);
}

void KvPropSheet::PressFinish()
{
    KvPropPage* page = GetActivePage();
    bool finished = false;
    // A hook that failed or refused keeps the sheet open.
    if (page && KvGuard([&] { finished = page->OnWizardFinish(); }) && finished)
        done(ID_WIZFINISH);
}

bool KvPropSheet::ApplyAll()
{
    // The active page is checked first; pages are then applied in order, and the first refusal
    // stops the rest and keeps Apply enabled.
    if (!LeavePage())
        return false;
    for (KvPropPage* page : m_pages) {
        // Pages never shown were never initialised, so they get no OnApply.
        if (!page->m_initialised)
            continue;
        bool applied = false;
        if (!KvGuard([&] { applied = page->OnApply(); }) || !applied)
            return false;
    }
    SetModified(false);
    return true;
}

void KvPropSheet::PressOk()
{
    if (ApplyAll())
        done(IDOK);
}

void KvPropSheet::onOK()
{
    // Enter: the default button of the step.
    if (!m_wizard)
        PressOk();
    else if (m_finish && m_finish->isVisible() && m_finish->isEnabled())
        PressFinish();
    else if (m_next && m_next->isEnabled())
        PressNext();
}

void KvPropSheet::onCancel()
{
    // While a page keeps Cancel disabled, Esc and the close box do nothing
    // either.
    if (m_cancel && !m_cancel->isEnabledTo(this))
        return;
    // Only initialised pages get OnCancel, in page order, each in its own KvGuard call, before the
    // dialog closes.
    for (KvPropPage* page : m_pages)
        if (page->m_initialised)
            KvGuard([page] { page->OnCancel(); });
    done(IDCANCEL);
}
