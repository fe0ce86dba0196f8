// The editor's one way of reporting a failure: a short caption on a white
// band, and the technical details in a box the user can open.
#pragma once

#include <QString>
#include <utility>

#include "base/KvException.h"
#include "libraries/kvui/KvDialog.h"

class QPlainTextEdit;
class QPushButton;

namespace UI {

class CDlgError : public KvDialog {
public:
    static constexpr int kTemplateId = 335;
    static constexpr int kWidth = 229;
    static constexpr int kCollapsedHeight = 90;
    static constexpr int kExpandedHeight = 145;

    CDlgError(const QString& caption, const QString& details, QWidget* parent = nullptr);

    bool AreDetailsShown() const { return m_detailsShown; }

protected:
    void onInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ToggleDetails();

    QString m_caption;
    QString m_details;
    bool m_detailsShown = false;
    int m_expandedHeight = kExpandedHeight;
    int m_collapsedHeight = kCollapsedHeight;
    QPlainTextEdit* m_detailsBox;
    QPushButton* m_toggle;
    QWidget* m_band;
};

// Shows the exception's text as the details under `caption`.
void ShowErrorDialog(const Error::KvException& error, const QString& caption);
void ShowErrorText(const QString& caption, const QString& details);

// Runs a command: an Error::KvException is shown under `caption`, anything
// else under `caption` with the details "Unknown error.". True when the
// command went through.
template <typename Command>
bool RunCommand(const QString& caption, Command&& command)
{
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const Error::KvException& error) {
        ShowErrorDialog(error, caption);
    } catch (...) {
        ShowErrorText(caption, QStringLiteral("Unknown error."));
    }
    return false;
}

}  // namespace UI
