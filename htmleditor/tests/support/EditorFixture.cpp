/*
 * Provides helpers for editor tests: files in a test data folder and a per-test temporary folder,
 * UTF-16LE encoding with a byte-order mark, and a fixture that starts the whole editor and drives
 * it. SetUp fixes process-wide settings and clears the scripted UI and the special-character
 * picker. Start then builds CKvHtmlEditorApp with an engine factory and activates its window. The
 * accessors and helpers reach the app through its main window and designer engine, so Start or
 * OpenPair must run first. AnswerSheets puts a handler on the shared scripted UI, and Errors and
 * SheetTitles read back the dialogs that UI recorded.
 */
#include "htmleditor/tests/support/EditorFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <deque>

#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/CodePage.h"

namespace EditorTest {

QString DataFile(const char* name)
{
    // The name is joined onto the data folder under the compile-time KV_TEST_SOURCE_DIR, read as
    // Latin-1.
    return QStringLiteral(KV_TEST_SOURCE_DIR "/data/") + QString::fromLatin1(name);
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT in a helper returns only from the helper. The calling test continues after the
    // recorded failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Utf16File(const QString& text)
{
    // Each QChar adds its two bytes in memory order after the FF FE mark, so "A" becomes FF FE 41
    // 00 on a little-endian machine.
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString FromUtf16File(const QByteArray& bytes)
{
    // Without the mark the result is a marker text, so a comparison failure shows that the mark is
    // missing.
    if (!bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("(no byte-order mark)");
    // The integer division drops an odd trailing byte: seven bytes give a two-byte mark and two
    // characters.
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

void EditorFixture::SetUp()
{
    Platform::SetAnsiCodePage(1250);
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    KvTestUi().Reset();
    // An empty picker is set both here and in TearDown, so no picker from another test remains.
    SetSpecialCharacterPicker({});
    // The temporary folder is created with the fixture, and every Path() depends on it.
    ASSERT_TRUE(m_folder.isValid());
}

void EditorFixture::TearDown()
{
    // The app, and with it the window and engine, is destroyed before the picker is cleared.
    m_app.reset();
    SetSpecialCharacterPicker({});
}

void EditorFixture::Start(const QStringList& arguments, DesignerEngineFactory engineFactory)
{
    // By default the factory sets the engine's test timeouts and gives a WebEngine owned by the
    // parent widget. The same pointer fills both fields of DesignerEngine.
    if (!engineFactory)
        engineFactory = [](QWidget* parent) {
            Html::WebEngineHtmlEngine::SetTimeoutsForTests(60000, 180000);
            auto* engine = new Html::WebEngineHtmlEngine(parent);
            return DesignerEngine{engine, engine};
        };
    m_app = std::make_unique<CKvHtmlEditorApp>(std::move(engineFactory));
    // Some arguments start no main window. Activation is done only when there is one.
    ASSERT_TRUE(m_app->InitInstance(arguments));
    if (m_app->GetMainWnd())
        ActivateFrame();
}

QString TableRows(int first, int last)
{
    // TableRows(1, 2) gives "<tr><td>w1</td><td>B1</td></tr><tr><td>w2</td><td>B2</td></tr>". When
    // first > last the result is empty.
    QString rows;
    for (int row = first; row <= last; ++row)
        rows += QStringLiteral("<tr><td>w%1</td><td>B%1</td></tr>").arg(row);
    return rows;
}

void EditorFixture::ActivateFrame()
{
    Frame().activateWindow();
    // It waits up to 60000 ms for the window to become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame(), 60000));
}

void EditorFixture::OpenPair(const QString& body, const QString& text)
{
    WriteBytes(Path("f.html"), QStringLiteral("<html><head><title>t</title></head><body>%1</body></html>").arg(body).toUtf8());
    WriteBytes(Path("f.txt"), text.toUtf8());
    // The HTML file goes to -h and the text file to -t.
    Start({"-h", Path("f.html"), "-t", Path("f.txt")});
}

bool EditorFixture::IsEnabled(int command)
{
    // Refreshing first gives the current state rather than the one from the last refresh.
    Frame().UpdateCommandUI();
    return Frame().Commands().IsEnabled(command);
}

bool EditorFixture::IsChecked(int command)
{
    Frame().UpdateCommandUI();
    return Frame().Commands().IsChecked(command);
}

void EditorFixture::Select(const char* id, Html::SelectMode mode)
{
    const Html::NodeRef node = Engine().ElementById(QString::fromLatin1(id));
    ASSERT_FALSE(node.IsEmpty()) << id;
    Engine().Select(node, mode);
    // The frame is told of the change directly, so command states follow the new selection.
    Frame().OnSelectionChanged();
}

QString EditorFixture::BodyHtml()
{
    return Engine().GetText(Engine().Body(), Html::ElementText::InnerHtml);
}

QString EditorFixture::TextOf(const QPlainTextEdit& view) const
{
    return QString::fromStdU16String(GetRichEditText(view));
}

bool EditorFixture::IsDrawn(const QWidget* part)
{
    // The grab covers the part's own rectangle, mapped into frame coordinates. KvIsBlank decides
    // whether it has only one colour.
    return !KvIsBlank(Frame().grab(QRect(part->mapTo(&Frame(), QPoint(0, 0)), part->size())).toImage());
}

void EditorFixture::SettleLayout()
{
    // Layouts and scroll bars follow a new size through posted events, and
    // each may post more.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents();
}

void EditorFixture::AnswerSheets(std::vector<SheetAnswer> answers)
{
    // The queue is shared with the handler, so it outlives this call and is consumed across
    // dialogs.
    auto queue = std::make_shared<std::deque<SheetAnswer>>(answers.begin(), answers.end());
    KvTestUi().modalHandler = [queue](QDialog& dialog) {
        auto* sheet = dynamic_cast<KvPropSheet*>(&dialog);
        // Other dialogs, and sheets after the queue runs out, are left untouched by this handler.
        if (!sheet || queue->empty())
            return;
        const SheetAnswer answer = queue->front();
        queue->pop_front();
        // A page is shown before its controls are used, as its tab is clicked.
        const auto show = [sheet](int page) {
            if (auto* tabs = sheet->findChild<QTabBar*>())
                tabs->setCurrentIndex(page);
        };
        // All clicks come before all fields, so a click that enables a field comes first.
        for (const auto& [page, id] : answer.clicks) {
            show(page);
            KvFindControl<QAbstractButton>(sheet->GetPage(page), id)->click();
        }
        for (const auto& [page, id, text] : answer.fields) {
            show(page);
            KvFindControl<QLineEdit>(sheet->GetPage(page), id)->setText(QString::fromUtf8(text));
        }
        // With ok false the sheet is left without a press.
        if (answer.ok)
            sheet->item<QPushButton>(IDOK)->click();
    };
}

std::vector<std::pair<QString, QString>> EditorFixture::Errors() const
{
    std::vector<std::pair<QString, QString>> errors;
    // Error dialogs are picked by template id. Their texts are read under control ids 1053 and
    // 1055, and at() throws if either is missing.
    for (const KvRecordedDialog& dialog : KvTestUi().dialogs)
        if (dialog.templateId == UI::CDlgError::kTemplateId)
            errors.emplace_back(dialog.texts.at(1053), dialog.texts.at(1055));
    return errors;
}

std::vector<QString> EditorFixture::SheetTitles() const
{
    std::vector<QString> titles;
    // Every dialog that is not an error is listed, in the order it was recorded.
    for (const KvRecordedDialog& dialog : KvTestUi().dialogs)
        if (dialog.templateId != UI::CDlgError::kTemplateId)
            titles.push_back(dialog.title);
    return titles;
}

}  // namespace EditorTest
