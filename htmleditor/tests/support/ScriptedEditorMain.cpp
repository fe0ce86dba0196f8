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
        const int answer = KvDesktopUi::MessageBox(parent, text, caption, style);
        ++m_answered;
        return answer;
    }

    // How many questions were asked and answered.
    int Answered() const { return m_answered; }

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
    int m_answered = 0;
};

QMessageBox::ButtonRole RoleOf(const QString& answer)
{
    if (answer == QLatin1String("yes"))
        return QMessageBox::YesRole;
    if (answer == QLatin1String("no"))
        return QMessageBox::NoRole;
    return QMessageBox::RejectRole;
}

// Closes the window once for each answer. A close can be put off while the
// designer waits for its engine, and one that comes while the window is
// still closing is dropped (as one from the window manager would be), so
// the next close waits until the last one's question was answered.
void CloseWindow(QPointer<CMainFrame> frame, const AnsweringUi& ui, int closes, int closed)
{
    if (!frame || closes == closed)
        return;
    const bool lastOneAnswered = ui.Answered() >= closed && !QApplication::activeModalWidget();
    if (lastOneAnswered && frame->isVisible()) {
        frame->close();
        ++closed;
    }
    if (frame)
        QTimer::singleShot(20, frame, [frame, &ui, closes, closed] { CloseWindow(frame, ui, closes, closed); });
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
        QTimer::singleShot(0, frame, [frame = QPointer<CMainFrame>(frame), &ui, closes] { CloseWindow(frame, ui, closes, 0); });
    });
}
