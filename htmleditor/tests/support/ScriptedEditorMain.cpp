// The editor program with its questions answered by a script, for the test
// that closes a changed document: the real program's start and event loop,
// the real message box (pictured, then answered by the role of a button).
//   kv_scripted_editor <answers> <picture name> <editor arguments...>
// <answers> is a comma list of yes, no and cancel: the text view is changed,
// then the window is closed once for each answer.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "htmleditor/CKvHtmlEditorApp.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/EditorMain.h"
#include "htmleditor/views/CKvTextEditorView.h"
#include "libraries/kvui/KvDesktopUi.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace {

// The desktop's message box, answered once it is up.
class AnsweringUi : public KvDesktopUi {
public:
    AnsweringUi(std::deque<QMessageBox::ButtonRole> answers, QString pictureName)
        : m_answers(std::move(answers)), m_pictureName(std::move(pictureName))
    {
    }

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style) override
    {
        const QMessageBox::ButtonRole role = m_answers.empty() ? QMessageBox::RejectRole : m_answers.front();
        if (!m_answers.empty())
            m_answers.pop_front();
        const QString picture = m_pictureName + QString::number(++m_boxes);
        QTimer::singleShot(0, [this, role, picture] { Answer(role, picture); });
        return KvDesktopUi::MessageBox(parent, text, caption, style);
    }

    // Any other dialog (an error, say) is unexpected: its texts go to the
    // error output, and it is cancelled.
    int RunModal(QDialog& dialog) override
    {
        dialog.show();
        QCoreApplication::processEvents();
        std::fprintf(stderr, "kv_scripted_editor: unexpected dialog \"%s\"\n", qPrintable(dialog.windowTitle()));
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            std::fprintf(stderr, "  %s\n", qPrintable(label->text()));
        for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            std::fprintf(stderr, "  %s\n", qPrintable(edit->text()));
        for (const QPlainTextEdit* edit : dialog.findChildren<QPlainTextEdit*>())
            std::fprintf(stderr, "  %s\n", qPrintable(edit->toPlainText()));
        dialog.reject();
        return IDCANCEL;
    }

private:
    void Answer(QMessageBox::ButtonRole role, const QString& picture)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(20, [this, role, picture] { Answer(role, picture); });
            return;
        }
        KvSaveScreenshot(box, picture);
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role) {
                button->click();
                return;
            }
    }

    std::deque<QMessageBox::ButtonRole> m_answers;
    QString m_pictureName;
    int m_boxes = 0;
};

QMessageBox::ButtonRole RoleOf(const QString& answer)
{
    if (answer == QLatin1String("yes"))
        return QMessageBox::YesRole;
    if (answer == QLatin1String("no"))
        return QMessageBox::NoRole;
    return QMessageBox::RejectRole;
}

// Closes the window; while it stays open and answers are left, again.
void CloseWindow(QPointer<CMainFrame> frame, int closes)
{
    if (!frame || closes == 0)
        return;
    frame->close();
    if (frame && frame->isVisible())
        QTimer::singleShot(0, frame, [frame, closes] { CloseWindow(frame, closes - 1); });
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::deque<QMessageBox::ButtonRole> answers;
    for (const QString& answer : QString::fromLatin1(argv[1]).split(','))
        answers.push_back(RoleOf(answer));
    const int closes = static_cast<int>(answers.size());
    AnsweringUi ui(std::move(answers), QString::fromLatin1(argv[2]));
    // The editor sees only its own arguments.
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
    return RunKvHtmlEditor(argc, argv, [&ui, closes](CKvHtmlEditorApp& editor) {
        SetKvUi(&ui);
        CMainFrame* frame = editor.GetMainWnd();
        frame->GetTextView()->setPlainText(QStringLiteral("typed"));
        // As a close from the window manager, it may come while the
        // designer waits for its engine.
        QTimer::singleShot(0, frame, [frame = QPointer<CMainFrame>(frame), closes] { CloseWindow(frame, closes); });
    });
}
