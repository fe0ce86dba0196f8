// The editor as the program starts it, on Qt WebEngine offscreen, in a
// temporary folder of template files; modal questions and dialogs go
// through the scripted UI seam.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <tuple>
#include <vector>

#include "htmleditor/CKvHtmlEditorApp.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/views/CKvHtmlEditorSourceView.h"
#include "htmleditor/views/CKvTextEditorView.h"
#include "libraries/kvui/testing/KvTestPrinters.h"

namespace EditorTest {

// A file of the test data folder.
QString DataFile(const char* name);
QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
// The rows `first` to `last` of a long table: w<n> and B<n> in two cells.
QString TableRows(int first, int last);
// UTF-16LE with FF FE, as the editor writes templates.
QByteArray Utf16File(const QString& text);
QString FromUtf16File(const QByteArray& bytes);

// What to do on a property sheet: press buttons and fill fields of its
// pages, then press OK or leave it to be cancelled.
struct SheetAnswer {
    std::vector<std::tuple<int, int, const char*>> fields;  // page, control, text
    std::vector<std::pair<int, int>> clicks;                 // page, control
    bool ok = true;
};

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& name) const { return m_folder.filePath(name); }

    // Starts the editor with these arguments, on Qt WebEngine unless a
    // factory gives another engine.
    void Start(const QStringList& arguments, DesignerEngineFactory engineFactory = {});
    // Makes the window the active one, as a window manager does with a new
    // window and one whose popup closed; the offscreen platform does
    // neither, and after keys sent to an inactive window the page's renderer
    // answers scripts late (seconds to minutes).
    void ActivateFrame();
    // Writes f.html and f.txt (UTF-8, no mark: HTML in ASCII) and opens them.
    void OpenPair(const QString& body, const QString& text);

    CKvHtmlEditorApp& App() { return *m_app; }
    CMainFrame& Frame() { return *m_app->GetMainWnd(); }
    CKvHtmlEditorDoc& Doc() { return *m_app->GetDocument(); }
    CKvHtmlEditorView& Designer() { return *Frame().GetDesignerView(); }
    Html::IHtmlEngine& Engine() { return *Designer().GetEngine(); }
    CKvHtmlEditorSourceView& Source() { return *Frame().GetSourceView(); }
    CKvTextEditorView& Text() { return *Frame().GetTextView(); }

    bool Run(int command) { return Frame().ExecuteCommand(command); }
    // The command's state after the window refreshed its commands.
    bool IsEnabled(int command);
    bool IsChecked(int command);

    // Places the designer's selection on the element with this id, and lets
    // the window see it.
    void Select(const char* id, Html::SelectMode mode);
    QString BodyHtml();
    QString TextOf(const QPlainTextEdit& view) const;

    // True once the window shows more than one colour where `part` is.
    bool IsDrawn(const QWidget* part);
    // Lets the window lay itself out after a change of size.
    void SettleLayout();

    // Answers the next property sheets in turn.
    void AnswerSheets(std::vector<SheetAnswer> answers);
    // The error dialogs shown so far: caption and details.
    std::vector<std::pair<QString, QString>> Errors() const;
    // The titles of the other modal dialogs shown so far.
    std::vector<QString> SheetTitles() const;

    // Runs the event loop until `done` holds or the time is up; its result.
    template <typename Condition>
    bool WaitFor(Condition done, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QTest::qWait(20);
        return done();
    }

    QTemporaryDir m_folder;

private:
    std::unique_ptr<CKvHtmlEditorApp> m_app;
};

}  // namespace EditorTest
