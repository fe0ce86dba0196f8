#include "htmleditor/tests/support/EditorFixture.h"

#include <QFile>

#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/CodePage.h"

namespace EditorTest {

QString DataFile(const char* name)
{
    return QStringLiteral(KV_TEST_SOURCE_DIR "/data/") + QString::fromLatin1(name);
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Utf16File(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString FromUtf16File(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("(no byte-order mark)");
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

void EditorFixture::SetUp()
{
    Platform::SetAnsiCodePage(1250);
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    KvTestUi().Reset();
    SetSpecialCharacterPicker({});
    ASSERT_TRUE(m_folder.isValid());
}

void EditorFixture::TearDown()
{
    m_app.reset();
    SetSpecialCharacterPicker({});
}

void EditorFixture::Start(const QStringList& arguments)
{
    m_app = std::make_unique<CKvHtmlEditorApp>([](QWidget* parent) {
        auto* engine = new Html::WebEngineHtmlEngine(parent);
        return DesignerEngine{engine, engine};
    });
    ASSERT_TRUE(m_app->InitInstance(arguments));
}

void EditorFixture::OpenPair(const QString& body, const QString& text)
{
    WriteBytes(Path("f.html"), QStringLiteral("<html><head><title>t</title></head><body>%1</body></html>").arg(body).toUtf8());
    WriteBytes(Path("f.txt"), text.toUtf8());
    Start({"-h", Path("f.html"), "-t", Path("f.txt")});
}

bool EditorFixture::IsEnabled(int command)
{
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

}  // namespace EditorTest
