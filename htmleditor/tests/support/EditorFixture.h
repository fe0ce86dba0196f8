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

#include "htmleditor/CKvHtmlEditorApp.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/views/CKvHtmlEditorSourceView.h"
#include "htmleditor/views/CKvTextEditorView.h"

namespace EditorTest {

// A file of the test data folder.
QString DataFile(const char* name);
QByteArray ReadBytes(const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
// UTF-16LE with FF FE, as the editor writes templates.
QByteArray Utf16File(const QString& text);
QString FromUtf16File(const QByteArray& bytes);

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& name) const { return m_folder.filePath(name); }

    // Starts the editor with these arguments.
    void Start(const QStringList& arguments);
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
