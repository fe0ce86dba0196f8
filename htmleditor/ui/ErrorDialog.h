// The footer editor's one way of reporting a failure: a short text saying
// what failed, and the technical details hidden until asked for. The
// program's commands and the property pages all report through it.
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
    static constexpr int kWidth = 229;  // dialog units
    static constexpr int kCollapsedHeight = 90;
    static constexpr int kExpandedHeight = 145;

    CDlgError(const QString& caption, const QString& details, QWidget* parent = nullptr);

    bool DetailsShown() const { return m_detailsShown; }

protected:
    void onInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ToggleDetails();
    void SizeTo(int height);

    QString m_caption;
    QString m_details;
    bool m_detailsShown = false;
    QPushButton* m_toggle = nullptr;
    QPlainTextEdit* m_detailsBox = nullptr;
    QWidget* m_band = nullptr;
};

// Opens the error dialog over `parent` (the active window when null) with
// the exception's text as the details.
void ShowErrorDialog(const Error::KvException& error, const QString& caption, QWidget* parent = nullptr);
void ShowErrorText(const QString& caption, const QString& details, QWidget* parent = nullptr);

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
