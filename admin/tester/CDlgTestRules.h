// The rule tester: which footer rules the server's selection picks for a
// typed sender and recipients, why each rule was taken or passed over (the
// trace, top-level lines bold), and the picked footers inside a sample
// reply, shown as HTML or as plain text. The last addresses are kept in the
// user's INI file when the dialog is closed with its close box.
#pragma once

#include "admin/preview/CDlgPageViews.h"
#include "admin/tester/CRuleTester.h"
#include "platform/win32/CStringT.h"

class QTextEdit;

class CDlgTestRules : public CDlgPageViews {
public:
    static constexpr int kTemplateId = 146;
    enum ControlId {
        kBrowser = 1050,
        kTextView = 1052,
        kViewFrame = 1058,
        kTraceView = 1059,
        kDescription = 1066,
        kHeaderFrame = 1062,
        kLine = 1061,
        kGroup = 1067,
        kSender = 1039,
        kBrowseSender = 1053,
        kRecipients = 1040,
        kBrowseRecipients = 1054,
    };
    enum CommandId {
        kViewHtml = 32918,
        kViewText = 32919,
        kTest = 32920,
    };

    // `rules` (the list as it stands in the main window) must outlive the dialog.
    explicit CDlgTestRules(const CRuleDescContainer& rules, QWidget* parent = nullptr);
    ~CDlgTestRules() override;

    void OnTest();
    void OnBrowseSender();
    void OnBrowseRecipients();
    void LoadLastAddresses();
    void SaveLastAddresses();

    // The INI file of the last addresses; empty when its folder cannot be made.
    static CStringA LastAddressesFile();

    const CStringW& HtmlPage() const { return m_htmlPage; }
    const CRuleTester& Tester() const { return m_tester; }

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter runs the test, or presses the button that has the focus.
    void OnEnter() override;

private:
    void BuildControls();
    // Empties the trace and both views of an earlier run.
    void ClearResult();
    void ShowTrace(const std::vector<CTraceLine>& lines);

    CStringA m_sender;
    CStringA m_recipients;
    CStringW m_htmlPage;
    CRuleTester m_tester;
    QTextEdit* m_traceView = nullptr;
    QWidget* m_traceFrame = nullptr;  // the trace's own panel, hidden
};
