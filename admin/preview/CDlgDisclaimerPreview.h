// The footer preview: how the HTML and the plain-text footer of one rule
// look for a sender, personalised from the directory exactly as the server
// does it, inside a short sample message. The HTML page shows in the HTML
// view, the text page in a read-only text view; the toolbar switches
// between them, Enter or "Odśwież" builds both again.
#pragma once

#include "admin/preview/CDlgPageViews.h"
#include "platform/win32/CStringT.h"

class CDlgDisclaimerPreview : public CDlgPageViews {
public:
    static constexpr int kTemplateId = 151;
    enum ControlId {
        kBrowser = 1050,
        kTextView = 1052,
        kSender = 1039,
        kBrowse = 1053,
        kBrowserFrame = 1057,
        kHeaderFrame = 1068,
        kGroup = 1069,
        kLine = 1061,
        kHint = 1066,
    };
    enum CommandId {
        kViewHtml = 32921,
        kViewText = 32922,
        kRefresh = 32923,
    };

    // The paths are kept as given; the sender starts as the user's own mail.
    CDlgDisclaimerPreview(const CStringA& textTemplatePath, const CStringA& htmlTemplatePath,
                          QWidget* parent = nullptr);
    ~CDlgDisclaimerPreview() override;

    void RefreshPreview();
    void OnBrowseSender();

    // The pages the views show now.
    const CStringW& HtmlPage() const { return m_htmlPage; }
    const CStringW& TextPage() const { return m_textPage; }

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    // Enter builds the pages again.
    void OnEnter() override { RefreshPreview(); }

private:
    void BuildControls();

    CStringA m_sender;
    CStringA m_textTemplatePath;
    CStringA m_htmlTemplatePath;
    CStringW m_htmlPage;
    CStringW m_textPage;
};
