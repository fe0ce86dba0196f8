// Page 4 of the rule wizard: the rule's two footer templates, the HTML file
// and the plain-text file. New rules get file names made from the rule's
// name in the installation's Templates folder. From here the footer editor
// runs on the two files (the page waits for it, the window keeps painting),
// the preview opens, and files are picked. Next checks the paths, refuses
// network paths and offers to convert templates that are not Unicode by
// running the editor in its automatic-save mode.
#pragma once

#include <QString>

#include "libraries/kvui/KvPropPage.h"
#include "platform/win32/CStringT.h"

class CPropSheetRule;
class CRuleDescBase;
class KvHyperLink;

class CPropPageDisclaimerPaths : public KvPropPage {
public:
    static constexpr int kTemplateId = 105;
    enum ControlId {
        kEditFooter = 1041,
        kEditLink = 1113,
        kPreview = 1042,
        kPreviewLink = 1114,
        kIcon = 1017,
        kFieldsLink = 1026,
        kHtmlPath = 1006,
        kBrowseHtml = 1011,
        kTextPath = 1012,
        kBrowseText = 1010,
    };

    CPropPageDisclaimerPaths(CPropSheetRule* sheet, CRuleDescBase* rule);

    void ApplyToRule(CRuleDescBase& rule) const;

    bool OnSetActive() override;
    int OnWizardNext() override;
    void UpdateButtons();
    void OnBrowseTextFile();
    void OnBrowseHtmlFile();
    void OnEditFooter();
    void OnPreview();
    // Runs the footer editor on the two paths and waits until it ends, the
    // page and the wizard's buttons disabled meanwhile; a failure to start
    // it is shown, never raised.
    void StartHtmlEditor(bool autosave);

    // The footer editor of this installation.
    static QString EditorProgramPath();
    // True when the file exists, or when it could be made: its folder exists
    // and may be written. Nothing is created to find out.
    static bool CanCreateFile(const CStringA& path);
    // True for a template stored as UTF-16 (with or without byte-order
    // mark) or as UTF-8 with its mark. Raises when an existing file cannot
    // be read.
    static bool IsUnicodeFile(const CStringA& path);
    // A path of another machine ("\\server\share" or "//server/share").
    static bool IsNetworkPath(const CStringA& path);

    const CStringA& TextPath() const { return m_textPath; }
    const CStringA& HtmlPath() const { return m_htmlPath; }

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    // Shows the paths in the edits.
    void ShowPaths();
    // Takes the edits' values, both trimmed.
    void ReadTrimmedPaths();
    void SetWaitingForEditor(bool waiting);
    void OnEditorClosed();
    // Asks whether to go on without the template (`missingId`) or without
    // the file that is not there; true to go on.
    bool ConfirmPath(const CStringA& path, int missingId);
    // Tells that templates must be local when either path is a network
    // path; true when it told.
    bool RefuseNetworkPaths();
    void Browse(CStringA& path, int filterId);

    CStringA m_textPath;
    CStringA m_htmlPath;
};
