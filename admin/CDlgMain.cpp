/*
 * Runs the main window. The constructor builds the menu, toolbar, controls and command table, and
 * onInitDialog loads the settings, fills the rule list and builds the resize panels. The list, not
 * the settings, holds the rule order and enabled states until RulesInListOrder copies them back
 * for a test, a comparison or a save. Change detection serializes the settings as a save would
 * write them and compares the bytes with the image taken at the last load or save. Every change
 * goes through CompareWithSaved, which updates the title and command states.
 */
#include "admin/CDlgMain.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QVBoxLayout>

#include "admin/AdminDialogs.h"
#include "admin/AdminResourceIds.h"
#include "admin/CListCtrlRules.h"
#include "base/KvException.h"
#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "libraries/kvui/CLanguageResources.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/KvUiLog.h"
#include "libraries/kvui/KvUiServices.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"

namespace {

// The colour passed as the mask to both menus and to the toolbar along with their pictures.
constexpr QRgb kMask = 0x00FF00;
// The template's size in dialog units; its controls lie below the menu bar
// and the toolbar.
constexpr int kTemplateWidth = 521;
// The window's first height is the bars' height in pixels plus these 244 units converted; its
// width is the 521 units converted.
constexpr int kTemplateHeight = 244;

// Which image of a strip each menu command shows.
constexpr std::pair<int, int> kMenuImages[] = {
    {0, ID_RULE_EDIT}, {1, ID_RULE_DELETE}, {2, ID_TEST_RULES}, {3, ID_RULE_DOWN},  {4, ID_RULE_UP},
    {5, ID_RULE_ADD},  {6, ID_SAVE},        {8, ID_HELP_START}, {9, ID_PREVIEW},
};
constexpr std::pair<int, int> kAddMenuImages[] = {
    {6, ID_ADD_INTERNAL},
    {5, ID_ADD_EXTERNAL},
    {0, ID_ADD_ALL_MESSAGES},
};

// The toolbar's positions in resource order: a text (string id) and a
// button style, or a separator.
constexpr KvToolBarPosition kToolbarPositions[] = {
    {IDS_TOOL_SAVE, TBSTYLE_BUTTON}, {0, TBSTYLE_SEP},
    {IDS_TOOL_ADD, TBSTYLE_DROPDOWN}, {IDS_TOOL_EDIT, TBSTYLE_BUTTON},
    {IDS_TOOL_DELETE, TBSTYLE_BUTTON}, {0, TBSTYLE_SEP},
    {IDS_TOOL_UP, TBSTYLE_BUTTON}, {IDS_TOOL_DOWN, TBSTYLE_BUTTON},
    {0, TBSTYLE_SEP}, {IDS_TOOL_TEST, TBSTYLE_BUTTON},
    {IDS_TOOL_PREVIEW, TBSTYLE_BUTTON},
};

// A footer rule with the defaults and the accepted senders and recipients
// of one rule template; no filters for the empty one.
enum class RuleTemplate { Any, Internal, External, AllMessages };

// The Any template returns the bare rule. Every other template accepts senders through one
// SMTP-address filter on "*". The recipient filter depends on the template: an internal-user
// filter, an external-user filter, or a recipients SMTP-address filter on "*" for AllMessages.
CRefCountPtr<CRuleDescDisclaimer> NewRule(RuleTemplate kind)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    if (kind == RuleTemplate::Any)
        return rule;
    CUserFiltersCollection senders;
    senders.Add(CRefCountPtr<IUserFilter>(new CUserFilterSmtpAddress(CStringA("*"), false)));
    rule->SetAcceptedSenders(senders);
    CUserFiltersCollection recipients;
    if (kind == RuleTemplate::Internal)
        recipients.Add(CRefCountPtr<IUserFilter>(new CUserFilterInternalUser));
    else if (kind == RuleTemplate::External)
        recipients.Add(CRefCountPtr<IUserFilter>(new CUserFilterExternalUser));
    else
        recipients.Add(CRefCountPtr<IUserFilter>(new CUserFilterRecipientsSmtpAddress(CStringA("*"))));
    rule->SetAcceptedRecipients(recipients);
    return rule;
}

}  // namespace

// CreateBars must run first, because CreateControls shifts every control down by m_barsHeight and
// the resize below adds it. AddCommands comes last because it connects handlers to the list that
// CreateControls makes.
CDlgMain::CDlgMain(QWidget* parent) : KvGripperDialog(IDD_MAIN, parent), m_settings(KV_THIS_MODULE)
{
    setWindowTitle(KvString(IDS_TITLE));
    setWindowIcon(KvResourceStore::Instance().Icon(IDI_PROGRAM));
    CreateBars();
    CreateControls();
    AddCommands();
    resize(units().X(kTemplateWidth), m_barsHeight + units().Y(kTemplateHeight));
}

// Deleted here, before the m_addMenu member is destroyed. Left to Qt, the toolbar, as a child,
// would go only in the base destructor, after that popup was already gone.
CDlgMain::~CDlgMain()
{
    // The toolbar's drop-down button shows the add menu's popup.
    delete m_toolbar;
}

void CDlgMain::CreateBars()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new KvMenu(this, kMask, &commands());
    m_menu->SetResourceIds(IDR_MAIN_MENU, IDB_MENU_IMAGES);
    for (const auto& [image, command] : kMenuImages)
        m_menu->SetCommandImage(image, command);
    if (!m_menu->Load())
        KvUiLogError(QString("The main menu (%1) is missing from the resources").arg(IDR_MAIN_MENU));
    m_menu->RemoveCommand(ID_START_WINDOW);

    // Parentless, so the unique_ptr owns it; only its first submenu is used, as the toolbar's
    // drop-down.
    m_addMenu = std::make_unique<KvMenu>(nullptr, kMask, &commands());
    m_addMenu->SetResourceIds(IDR_ADD_MENU, IDB_ADD_MENU_IMAGES);
    for (const auto& [image, command] : kAddMenuImages)
        m_addMenu->SetCommandImage(image, command);
    if (!m_addMenu->Load())
        KvUiLogError(QString("The rule-template menu (%1) is missing from the resources").arg(IDR_ADD_MENU));

    m_toolbar = new KvToolBar2(this, &commands());
    // A failure is only logged; the window still opens with whatever toolbar was made.
    if (!m_toolbar->CreateToolBar(IDR_TOOLBAR, IDB_TOOLBAR, QSize(60, 55), QSize(36, 32), kMask, TBSTYLE_FLAT))
        KvUiLogError(QString("The toolbar (%1) or its pictures are missing from the resources").arg(IDR_TOOLBAR));
    m_toolbar->SetNextPositions(kToolbarPositions);
    m_toolbar->SetDropDownMenu(ID_TOOL_ADD, m_addMenu->GetSubMenu(0));
    m_toolbar->Layout();
    layout->addWidget(m_toolbar);
    layout->addStretch(1);

    const QMenuBar* bar = m_menu->GetMenuBar();
    // For example, a menu bar of 22 pixels and a toolbar of 60 give 82, the offset added to every
    // template control.
    m_barsHeight = (bar ? bar->sizeHint().height() : 0) + m_toolbar->sizeHint().height();
}

// The lambda places a control by its template rectangle in dialog units and then moves it down by
// m_barsHeight pixels, so a template y of 0 lands just under the toolbar.
void CDlgMain::CreateControls()
{
    // The template's rectangles, below the bars.
    const auto below = [this](QWidget* control, int id, int x, int y, int width, int height) {
        place(control, id, x, y, width, height);
        control->move(control->x(), control->y() + m_barsHeight);
        return control;
    };
    // The hidden frames of the three layout panels.
    below(new QWidget(this), IDC_LINE_FRAME, 0, 0, kTemplateWidth, 2)->hide();
    // The hidden frames only give CreatePanels their rectangles. The list frame matches the list,
    // and the bottom frame, from 178 to 238 units, covers the description (178 to 222) and the
    // active count (226 to 236).
    below(new QWidget(this), IDC_LIST_FRAME, 7, 7, 507, 165)->hide();
    below(new QWidget(this), IDC_BOTTOM_FRAME, 7, 178, 507, 60)->hide();
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    below(line, IDC_TOP_LINE, 0, 0, kTemplateWidth, 2);

    m_list = new CListCtrlRules(this);
    below(m_list, IDC_RULE_LIST, 7, 7, 507, 165);
    m_description = new QPlainTextEdit(this);
    m_description->setReadOnly(true);
    m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    below(m_description, IDC_DESCRIPTION, 7, 178, 507, 44);
    m_activeCount = new QLabel(this);
    below(m_activeCount, IDC_ACTIVE_COUNT, 7, 226, 250, 10);
}

void CDlgMain::AddCommands()
{
    // The add command comes from the main menu, the toolbar button and the template menu, and each
    // of them creates the plain footer rule.
    for (int id : {ID_RULE_ADD, ID_TOOL_ADD, ID_ADD_ANY_FOOTER})
        addCommand(id, [this] { OnRuleAddAnyFooter(); });
    addCommand(ID_ADD_INTERNAL, [this] { OnRuleAddInternal(); });
    addCommand(ID_ADD_EXTERNAL, [this] { OnRuleAddExternal(); });
    addCommand(ID_ADD_ALL_MESSAGES, [this] { OnRuleAddAllMessages(); });
    const std::pair<std::vector<int>, void (CDlgMain::*)()> shared[] = {
        {{ID_RULE_EDIT, ID_TOOL_EDIT}, &CDlgMain::OnRuleEdit},
        {{ID_RULE_DELETE, ID_TOOL_DELETE}, &CDlgMain::OnRuleDelete},
        {{ID_RULE_UP, ID_TOOL_UP}, &CDlgMain::OnRuleUp},
        {{ID_RULE_DOWN, ID_TOOL_DOWN}, &CDlgMain::OnRuleDown},
        {{ID_SAVE, ID_TOOL_SAVE}, &CDlgMain::SaveRules},
        {{ID_TEST_RULES, ID_TOOL_TEST}, &CDlgMain::OnTestRules},
        {{ID_PREVIEW, ID_TOOL_PREVIEW}, &CDlgMain::OnPreview},
        {{ID_STATISTICS}, &CDlgMain::OnStatistics},
        {{ID_LOG_FILES}, &CDlgMain::OnLogFiles},
        {{ID_ARCHIVE}, &CDlgMain::OnArchive},
        {{ID_HELP_START}, &CDlgMain::OnHelp},
        {{ID_HOME_PAGE}, &CDlgMain::OnHomePage},
        {{ID_ABOUT}, &CDlgMain::OnAbout},
        {{ID_EXIT}, &CDlgMain::OnExit},
    };
    // Each table row gives the menu id and, where one exists, the toolbar id of one handler. The
    // lambda copies the member pointer because the table is a local array that is gone after this
    // method returns.
    for (const auto& [ids, handler] : shared)
        for (int id : ids)
            addCommand(id, [this, handler = handler] { (this->*handler)(); });
    // Accelerator keys are bound to command ids, so a key runs the same handler as its menu item.
    for (const KvAccelerator& key : CLanguageResources::GetInstance().LoadAccelerators(IDR_ACCELERATORS))
        commands().AddAccelerator(this, key.key, key.id);

    // Selection changes and check-box changes both end in CompareWithSaved, which refreshes the
    // description and the command states.
    connectGuarded(m_list, &QTreeWidget::itemSelectionChanged, [this] { OnRuleListItemChanged(); });
    m_list->SetCheckChangedHandler([this] { OnRuleCheckChanged(); });
    m_list->SetDoubleClickHandler([this] { OnRuleListDblClk(); });
}

void CDlgMain::CreatePanels()
{
    // Each panel takes its area from one hidden frame made in CreateControls and lays out the
    // controls added to it; this runs in onInitDialog, after those frames and controls exist.
    CPanel* list = addPanel<CPanelAnchoredVHSizeable>(item(IDC_LIST_FRAME));
    addElement(list, m_list, kElementVHResizable);
    CPanel* line = addPanel<CPanelAnchoredHSizeable>(item(IDC_LINE_FRAME));
    addElement(line, item(IDC_TOP_LINE), kElementHResizable);
    CPanel* bottom = addPanel<CPanelMoveableHSizeable>(item(IDC_BOTTOM_FRAME));
    addElement(bottom, m_description, kElementVHResizable);
    addElement(bottom, m_activeCount, kElementVHResizable);
}

void CDlgMain::onInitDialog()
{
    KvGripperDialog::onInitDialog();
    // GetLoadErrorText turns the load result into text, where empty means nothing to report;
    // otherwise the window still opens with what was loaded.
    const CSettingsRules::LoadResult loaded = m_settings.Load();
    const CStringA loadError = m_settings.GetLoadErrorText(loaded);
    if (!loadError.IsEmpty()) {
        // The administrator must know before saving over the file.
        KvUiLogError(QStringFromAnsi(loadError));
        KvMessageBox(QStringFromAnsi(loadError), MB_OK | MB_ICONEXCLAMATION, QString(), this);
    }
    m_list->InitColumns();
    m_list->FillFromRules(m_settings);
    if (m_list->topLevelItemCount() > 0)
        m_list->SelectRow(0);
    // The name column fills the list, whatever its width.
    m_list->header()->setStretchLastSection(true);
    CreatePanels();
    // This must come after the list is filled. SetModified(false) takes the saved image from the
    // list's rows; taken earlier, the image would hold no rules, and every loaded file would at
    // once look modified.
    SetModified(false);
}

void CDlgMain::SetModified(bool modified)
{
    m_modified = modified;
    // Only false resets the baseline; true keeps the last saved image, so a later undo can still
    // compare equal.
    if (!modified)
        m_savedImage = SettingsImage();
    setWindowTitle(KvString(modified ? IDS_TITLE_MODIFIED : IDS_TITLE));
    UpdateUI();
}

void CDlgMain::UpdateUI()
{
    const int selected = m_list->SelectedRow();
    m_activeCount->setText(KvString(IDS_ACTIVE_COUNT).replace("%d", QString::number(m_list->GetActiveCount())));
    // With no row selected, the description keeps its previous text.
    if (const CRuleDescBase* rule = m_list->GetRule(selected))
        m_description->setPlainText(QStringFromAnsi(rule->GetDescription()));
    const bool any = selected >= 0;
    for (int id : {ID_TOOL_EDIT, ID_TOOL_DELETE, ID_TOOL_PREVIEW, ID_RULE_EDIT, ID_RULE_DELETE, ID_PREVIEW})
        enableCommand(id, any);
    for (int id : {ID_TOOL_SAVE, ID_SAVE})
        enableCommand(id, m_modified);
    for (int id : {ID_TOOL_UP, ID_RULE_UP})
        enableCommand(id, selected > 0);
    // For example, with 3 rows and row 2 selected, Up is enabled (2 > 0) and Down is not (2 < 2
    // fails); with nothing selected (-1), both are off.
    for (int id : {ID_TOOL_DOWN, ID_RULE_DOWN})
        enableCommand(id, any && selected < m_list->topLevelItemCount() - 1);
}

void CDlgMain::OnRuleAddAnyFooter() { AddRuleWithSheet(NewRule(RuleTemplate::Any)); }
void CDlgMain::OnRuleAddInternal() { AddRuleWithSheet(NewRule(RuleTemplate::Internal)); }
void CDlgMain::OnRuleAddExternal() { AddRuleWithSheet(NewRule(RuleTemplate::External)); }
void CDlgMain::OnRuleAddAllMessages() { AddRuleWithSheet(NewRule(RuleTemplate::AllMessages)); }

void CDlgMain::AddRuleWithSheet(const CRefCountPtr<CRuleDescDisclaimer>& rule)
{
    const CAdminDialogs& dialogs = AdminDialogs();
    if (!IsAdminDialogAvailable(dialogs.ruleSheet, "The rule property sheet"))
        return;
    if (dialogs.ruleSheet(*rule, 0, this) != ID_WIZFINISH)
        return;
    // The new rule goes to the end of the settings' list but into the list's first row. The list
    // order wins, because RulesInListOrder rebuilds the settings' rules from the rows before a
    // save or comparison.
    m_settings.GetRules().push_back(CRuleDescBasePtr(rule.Get()));
    m_list->SetItemEx(0, 0, QString(), rule.Get());
    m_list->SetItemEx(0, 1, QStringFromAnsi(rule->GetName()));
    m_list->SelectRow(0);
    CompareWithSaved();
    m_list->viewport()->update();
}

void CDlgMain::OnRuleEdit()
{
    const int row = m_list->SelectedRow();
    CRuleDescBase* rule = m_list->GetRule(row);
    if (!rule)
        return;
    const CAdminDialogs& dialogs = AdminDialogs();
    if (!IsAdminDialogAvailable(dialogs.ruleSheet, "The rule property sheet"))
        return;
    // In mode 1 the sheet edits the rule in place, so only the name cell needs refreshing here;
    // the description follows through CompareWithSaved.
    if (dialogs.ruleSheet(*rule, 1, this) != ID_WIZFINISH)
        return;
    m_list->SetItemEx(row, 1, QStringFromAnsi(rule->GetName()));
    CompareWithSaved();
}

void CDlgMain::OnRuleListDblClk()
{
    if (m_list->SelectedRow() < 0)
        OnRuleAddAnyFooter();
    else
        OnRuleEdit();
}

void CDlgMain::OnRuleDelete()
{
    const int row = m_list->SelectedRow();
    if (row < 0 || KvMessageBox(KvString(IDS_CONFIRM_DELETE), MB_YESNO | MB_ICONQUESTION, QString(), this) != IDYES)
        return;
    // The pointer holds its own reference to the rule while its row is deleted and the rule is
    // removed from the settings.
    const CRuleDescBasePtr rule(m_list->GetRule(row));
    if (!rule)
        return;
    delete m_list->takeTopLevelItem(row);
    // Keeps the selection near the same place: deleting row 4 of 5 leaves 4 rows and selects
    // min(4, 3) = 3.
    if (const int count = m_list->topLevelItemCount(); count > 0)
        m_list->SelectRow(std::min(row, count - 1));
    m_settings.GetRules().Remove(rule);
    CompareWithSaved();
}

void CDlgMain::OnRuleUp()
{
    const int row = m_list->SelectedRow();
    if (row > 0) {
        m_list->SwapRows(row - 1, row);
        CompareWithSaved();
    }
}

void CDlgMain::OnRuleDown()
{
    const int row = m_list->SelectedRow();
    if (row >= 0 && row < m_list->topLevelItemCount() - 1) {
        m_list->SwapRows(row + 1, row);
        CompareWithSaved();
    }
}

CRuleDescContainer CDlgMain::RulesInListOrder() const
{
    CRuleDescContainer rules;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (CRuleDescBase* rule = m_list->GetRule(row)) {
            // Writes each row's check state into the shared rule object itself, even though this
            // method is const; rows without a rule are skipped.
            rule->SetEnabled(m_list->IsRuleEnabled(row));
            rules.push_back(CRuleDescBasePtr(rule));
        }
    return rules;
}

QByteArray CDlgMain::SettingsImage() const
{
    // A copy of the settings with the list's rules, serialized to memory only; nothing is written
    // to the file.
    CSettingsRules shown(m_settings);
    shown.GetRules() = RulesInListOrder();
    KvMemoryArchive archive;
    shown.SaveToArchive(archive);
    return QByteArray(reinterpret_cast<const char*>(archive.GetData()), static_cast<qsizetype>(archive.GetSize()));
}

void CDlgMain::CompareWithSaved() { SetModified(SettingsImage() != m_savedImage); }

void CDlgMain::SaveRules()
{
    m_settings.GetRules() = RulesInListOrder();
    CStringA problem;
    if (!m_settings.Save(&problem)) {
        // The error code is read right after the failed Save, before other calls can change it.
        // The throw skips SetModified(false), so the changes stay marked unsaved.
        const auto error = static_cast<int32_t>(GetLastError());
        KV_THROW(Error::KvExceptionCommon, error,
                 StrFormat("Failed to save the settings file \"%s\": %s.", m_settings.GetFilePath(), problem));
    }
    SetModified(false);
}

void CDlgMain::OnTestRules()
{
    if (m_list->topLevelItemCount() == 0)
        return;
    const CAdminDialogs& dialogs = AdminDialogs();
    if (IsAdminDialogAvailable(dialogs.ruleTester, "The rule tester"))
        dialogs.ruleTester(RulesInListOrder(), this);
}

void CDlgMain::OnPreview()
{
    const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(m_list->GetRule(m_list->SelectedRow()));
    if (!rule)
        return;
    CStringA text = rule->GetTextTemplatePath();
    CStringA html = rule->GetHtmlTemplatePath();
    // Trim changes only these local copies, and the preview gets the paths as stored. Both
    // templates must be non-blank; otherwise the IDS_USE_EDITOR_FOR_PREVIEW message is shown
    // instead.
    if (text.Trim().IsEmpty() || html.Trim().IsEmpty()) {
        KvMessageBox(KvString(IDS_USE_EDITOR_FOR_PREVIEW), MB_OK | MB_ICONEXCLAMATION, QString(), this);
        return;
    }
    const CAdminDialogs& dialogs = AdminDialogs();
    if (IsAdminDialogAvailable(dialogs.footerPreview, "The footer preview"))
        dialogs.footerPreview(rule->GetTextTemplatePath(), rule->GetHtmlTemplatePath());
}

void CDlgMain::RunToolsSettings(const std::function<bool(CToolsFileSettings&)>& window, const char* name)
{
    // The settings window runs only when plugged in. It edits the tool settings directly and
    // returns true on OK, and CompareWithSaved then decides, so an OK with unchanged values leaves
    // the window unmodified.
    if (IsAdminDialogAvailable(window, name) && window(m_settings.GetToolsSettings()))
        CompareWithSaved();
}

void CDlgMain::OnStatistics() { RunToolsSettings(AdminDialogs().statisticsSettings, "The statistics settings"); }
void CDlgMain::OnLogFiles() { RunToolsSettings(AdminDialogs().logFilesSettings, "The log-file settings"); }
void CDlgMain::OnArchive() { RunToolsSettings(AdminDialogs().archiveSettings, "The archive settings"); }

void CDlgMain::OpenAddress(int stringId)
{
    KvOpenUrlOrSay(KvString(stringId), this);
}

void CDlgMain::OnHelp() { OpenAddress(IDS_HELP_START_PAGE); }
void CDlgMain::OnHomePage() { OpenAddress(IDS_HOME_PAGE); }

void CDlgMain::OnAbout()
{
    const CAdminDialogs& dialogs = AdminDialogs();
    if (IsAdminDialogAvailable(dialogs.aboutBox, "The about box"))
        dialogs.aboutBox(this);
}

void CDlgMain::OnExit()
{
    // Queued, so close runs after the menu command has returned rather than inside its handler.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CDlgMain::onCancel()
{
    // Yes saves and closes, No closes without saving, and Cancel keeps the window. If SaveRules
    // throws, done is never reached and the window stays open.
    if (m_modified) {
        const int answer = KvMessageBox(KvString(IDS_SAVE_SETTINGS), MB_YESNOCANCEL | MB_ICONQUESTION, QString(), this);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            SaveRules();
    }
    done(IDCANCEL);
}

void CDlgMain::OnRuleListItemChanged()
{
    // A row switched by the list itself shows here too.
    CompareWithSaved();
}

void CDlgMain::OnRuleCheckChanged() { CompareWithSaved(); }

void CDlgMain::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // These keys are swallowed before KvGripperDialog sees them, so closing goes only through
        // onCancel and its save question.
        event->accept();
        return;
    default:
        KvGripperDialog::keyPressEvent(event);
    }
}
