// The footer editor's one way of reporting a failure: a short text saying
// what failed, and the technical details hidden until asked for.
#pragma once

#include "base/KvException.h"
#include "libraries/kvui/KvDialog.h"
#include "platform/win32/CStringT.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace UI {

class CDlgError : public KvDialog {
public:
    static constexpr int kTemplateId = 335;
    static constexpr int kCollapsedHeight = 90;  // dialog units
    static constexpr int kExpandedHeight = 145;

    CDlgError(const CStringA& caption, const CStringA& details, QWidget* parent = nullptr);

    bool DetailsShown() const { return m_detailsShown; }

protected:
    void onInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ToggleDetails();
    void SizeTo(int height);

    CStringA m_caption;
    CStringA m_details;
    bool m_detailsShown = false;
    QPushButton* m_toggle = nullptr;
    QPlainTextEdit* m_detailsBox = nullptr;
    QWidget* m_band = nullptr;
};

// Opens the error dialog over `parent` (the active window when null) with
// the exception's text as the details.
void ShowErrorDialog(const Error::KvException& error, const CStringA& caption, QWidget* parent = nullptr);
void ShowErrorText(const CStringA& caption, const CStringA& details, QWidget* parent = nullptr);

}  // namespace UI
