// The main window of the administration program: the ordered rule list
// with a check box per rule, the selected rule's description and the number
// of active rules, and every command of the program through its menu, its
// toolbar and its keys. It holds settings.dat of the program's folder in
// memory for the whole run; only the save command writes it, and the title
// says when there are unsaved changes.
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

#include "libraries/kvui/KvGripperDialog.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"

class CListCtrlRules;
class KvMenu;
class KvToolBar2;
class QLabel;
class QPlainTextEdit;

class CDlgMain : public KvGripperDialog {
public:
    explicit CDlgMain(QWidget* parent = nullptr);
    ~CDlgMain() override;

    CSettingsRules& Settings() { return m_settings; }
    bool IsModified() const { return m_modified; }
    CListCtrlRules* RuleList() const { return m_list; }
    KvMenu* MainMenu() const { return m_menu; }
    KvMenu* AddMenu() const { return m_addMenu.get(); }
    KvToolBar2* ToolBar() const { return m_toolbar; }

    // Commands.
    void OnRuleAddAnyFooter();
    void OnRuleAddInternal();
    void OnRuleAddExternal();
    void OnRuleAddAllMessages();
    void OnRuleEdit();
    void OnRuleListDblClk();
    void OnRuleDelete();
    void OnRuleUp();
    void OnRuleDown();
    // Writes the rules in list order and the tool settings to settings.dat.
    // Raises Error::KvExceptionCommon, the changes still marked unsaved,
    // when the file cannot be written.
    void SaveRules();
    void OnTestRules();
    void OnPreview();
    void OnStatistics();
    void OnLogFiles();
    void OnArchive();
    void OnHelp();
    void OnHomePage();
    void OnAbout();
    void OnExit();

    void OnRuleListItemChanged();
    void OnRuleCheckChanged();
    // Shows the flag in the title; false also makes what is shown now the
    // saved state that later changes are compared with.
    void SetModified(bool modified);
    void UpdateUI();

protected:
    void onInitDialog() override;
    // The close box, the system menu and the exit command: asks whether to
    // save unsaved changes; Cancel keeps the window.
    void onCancel() override;
    // Esc and Enter do nothing here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateBars();
    void CreateControls();
    void AddCommands();
    void CreatePanels();
    // Runs the rule sheet for a new rule; a finished one becomes the first row.
    void AddRuleWithSheet(const CRefCountPtr<CRuleDescDisclaimer>& rule);
    // The rules of the rows in list order, each enabled as its row shows.
    CRuleDescContainer RulesInListOrder() const;
    // settings.dat as a save would write it now.
    QByteArray SettingsImage() const;
    // After a change: modified exactly when a save would write something
    // else than the saved state, so a change undone is no change.
    void CompareWithSaved();
    // Runs a settings window on the tool settings; OK marks them modified.
    void RunToolsSettings(const std::function<bool(CToolsFileSettings&)>& window, const char* name);
    void OpenAddress(int stringId);

    CSettingsRules m_settings;
    bool m_modified = false;
    QByteArray m_savedImage;  // SettingsImage() when last loaded or saved
    int m_barsHeight = 0;

    KvMenu* m_menu = nullptr;
    std::unique_ptr<KvMenu> m_addMenu;  // a popup, owned here
    KvToolBar2* m_toolbar = nullptr;
    CListCtrlRules* m_list = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_activeCount = nullptr;
};
