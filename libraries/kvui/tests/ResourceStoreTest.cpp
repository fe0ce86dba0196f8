// The resource store: the Polish pack compiled in, the English module in the
// program's folder asked first, and damaged or missing modules that leave
// the Polish pack in use.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <optional>

#include "libraries/kvui/CLanguageResources.h"
#include "libraries/kvui/KvRccImage.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiTexts.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "platform/win32/Module.h"
#include "rules/SampleRuleTexts.h"

namespace {

// Collects the lines the store logs while it lives.
class LogCapture {
public:
    // The list is static because a Qt message handler is a plain function with no object. Clearing
    // it here gives each capture an empty start.
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&Collect);
    }
    // Restoring the previous handler keeps later tests from logging into this list.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& Lines() const { return s_lines; }
    // A line matches when it contains the part anywhere in it.
    bool Contains(const QString& part) const { return !s_lines.filter(part).isEmpty(); }

private:
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) { s_lines << text; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A failed open is reported but not fatal: the caller then gets empty bytes and the test goes on.
QByteArray TestModule()
{
    QFile file(KV_TEST_MODULE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << KV_TEST_MODULE;
    return file.readAll();
}

class ResourceStoreTest : public ::testing::Test {
protected:
    // The store is one process-wide instance that other tests switch to another pack, so each test
    // here resets it to the administration pack.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        Platform::SetModuleFolderForTests(m_folder.path().toStdString());
        KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    }
    void TearDown() override
    {
        // Unload drops whatever module Load picked up, so the next test starts from the Polish
        // pack alone.
        CLanguageResources::GetInstance().Unload();
        Platform::SetModuleFolderForTests("");
    }
    void PutModule(const QByteArray& bytes)
    {
        // The file always takes the one name the loader looks for next to the program.
        QFile file(m_folder.filePath("ResEN.rcc"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // What the store gives when only the Polish pack is in use.
    static void ExpectPolish()
    {
        const KvResourceStore& store = KvResourceStore::Instance();
        EXPECT_EQ(CLanguageResources::GetInstance().GetLanguage(), CLanguageResources::kPolish);
        EXPECT_EQ(store.String(150), QString::fromUtf8("Aktywne reguły: %d"));
        EXPECT_EQ(store.String(143), QString::fromUtf8("Czy na pewno chesz usunąć tę regułę?"));
        // Text gives raw bytes: a UTF-16LE byte-order mark followed by "<h".
        EXPECT_EQ(store.Text(221).left(6), QByteArray("\xFF\xFE<\0h\0", 6)) << "the Polish sample page";
    }

    QTemporaryDir m_folder;
};

}  // namespace

// The compiled pack answers without any Load call.
TEST_F(ResourceStoreTest, PolishPackByNumber)
{
    const KvResourceStore& store = KvResourceStore::Instance();
    EXPECT_EQ(store.String(228), "Karvelo Ordanza Admin");
    EXPECT_EQ(store.String(229), "Karvelo Ordanza Admin - (nie zapisano zmian)");
    EXPECT_EQ(store.String(128), QString::fromUtf8("Stopka w formacie zwykłego tekstu nie została zdefiniowana. Stopka "
                                                   "nie będzie dołączana do wiadomości wysyłanych w formacie zwykłego "
                                                   "tekstu.\nCzy na pewno chcesz kontynuować?"));
    EXPECT_EQ(store.String(130), QString::fromUtf8("Plik \"%s\" nie istnieje.\nCzy na pewno chcesz kontynuować?"));
    EXPECT_EQ(store.String(109), "Wpisz nazwę reguły   ") << "trailing blanks are part of the text";
    EXPECT_EQ(store.String(4242), "");
    EXPECT_TRUE(store.Bitmap(4242).isNull());
    EXPECT_FALSE(store.Menu(4242).has_value());

    // Table 192 holds seven entries, each pairing a key sequence with a command number.
    const auto keys = CLanguageResources::GetInstance().LoadAccelerators(192);
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys[0].key, QKeySequence("Ctrl+S"));
    EXPECT_EQ(keys[0].id, 32940);
    EXPECT_EQ(keys[4].key, QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(keys[4].id, 32947);
}

TEST_F(ResourceStoreTest, EnglishModuleFirstThenThePolishPack)
{
    PutModule(TestModule());
    // The capture is created before Load so that the lines Load logs are caught.
    LogCapture log;
    CLanguageResources::GetInstance().Load();
    const KvResourceStore& store = KvResourceStore::Instance();
    EXPECT_EQ(CLanguageResources::GetInstance().GetLanguage(), CLanguageResources::kEnglish);
    EXPECT_EQ(store.String(150), "Active rules: %d");
    EXPECT_EQ(store.String(143), "Are you sure you want to delete this rule?");
    EXPECT_EQ(store.String(229), "Karvelo Ordanza Admin - (changes not saved)");
    EXPECT_EQ(store.Text(221), "An English sample page.");
    // What the module lacks, or holds damaged, comes from the Polish pack.
    EXPECT_EQ(store.String(231), "Aktywna");
    // The module's copy of this table is damaged, so all seven entries still come from the pack
    // and the damage is logged.
    EXPECT_EQ(CLanguageResources::GetInstance().LoadAccelerators(192).size(), 7u);
    EXPECT_TRUE(log.Contains("accelerators/192.json is damaged")) << log.Lines().join("\n").toStdString();
    // A line of the module's strings file that has no number is logged and skipped, and the other
    // lines still load.
    EXPECT_TRUE(log.Contains("line 6: no string number"));
    EXPECT_EQ(KvUiLanguage(), "en") << "the English module names no language of its own";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), "Find Directory");

    // Unloading switches everything back, Qt's own translations included.
    CLanguageResources::GetInstance().Unload();
    ExpectPolish();
    EXPECT_EQ(KvUiLanguage(), "pl");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), QString::fromUtf8("Znajdź katalog"));
}

TEST_F(ResourceStoreTest, MissingOrDamagedModuleLeavesThePolishPack)
{
    // QByteArray shares its data until written, so changing badChild leaves good untouched.
    const QByteArray good = TestModule();
    QByteArray badChild = good;
    // The root folder's first-child field (node 0 of the tree): far outside.
    const quint32 tree = qFromBigEndian<quint32>(good.constData() + 8);
    // The field starts at byte 10 of the node, so 0x7f goes into its most significant byte and the
    // offset lands far past the end.
    badChild[tree + 10] = char(0x7f);
    struct Case {
        const char* what;
        // No bytes means no file is written at all.
        std::optional<QByteArray> bytes;
        // A null entry means no particular log line is expected.
        const char* logged;
    };
    const Case cases[] = {
        {"no module", std::nullopt, nullptr},
        {"empty file", QByteArray(), "not a resource file"},
        {"not a resource file", QByteArray("MZ this is no resource file at all"), "not a resource file"},
        {"cut in half", good.left(good.size() / 2), "is damaged"},
        {"a child outside the file", badChild, "children of folder 0 outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is removed on every round so that no earlier case's module stays behind.
        QFile::remove(m_folder.filePath("ResEN.rcc"));
        if (c.bytes)
            PutModule(*c.bytes);
        LogCapture log;
        CLanguageResources::GetInstance().Load();
        // Every case, whatever its cause, leaves no module loaded and the Polish texts in use.
        EXPECT_FALSE(CLanguageResources::GetInstance().IsModuleLoaded());
        ExpectPolish();
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Lines().join("\n").toStdString();
        }
    }
}

TEST_F(ResourceStoreTest, DialogTextsFromTheModuleThenThePackThenTheFallback)
{
    const auto put = [this](const char* name, const QByteArray& bytes) {
        // The dialog entries are plain files under the module root, so the subfolder must exist
        // before writing.
        QDir().mkpath(m_folder.filePath("dialog"));
        QFile file(m_folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("dialog/104.json", R"({"caption": "Edit rule", "controls": {"-1040": "Senders"}})");
    // The JSON is cut short so that entry 103 is damaged.
    put("dialog/103.json", "{\"caption\": ");
    KvResourceStore& store = KvResourceStore::Instance();
    // Lookups now try files under this folder before the pack.
    store.SetModuleRoot(m_folder.path());
    LogCapture log;
    const struct {
        int dialog, control;
        const char* text;
    } cases[] = {
        {104, 0, "Edit rule"},
        {104, -1040, "Senders"},
        {104, 1025, "Więcej informacji o tworzeniu reguł"},  // only the pack has it
        {104, 9999, "fallback"},
        {103, 0, "Edycja reguły"},  // the module's entry is damaged
        {103, -1005, "N&azwa reguły:"},
        {4242, 0, "fallback"},
    };
    // The order of sources, case by case: 104/0 and 104/-1040 come from the module's file.
    // 104/1025 is missing there, so the pack gives it. 104/9999 is in neither source and gets the
    // fallback. Both lookups for 103 come from the pack, because its file is damaged. 4242 exists
    // nowhere.
    for (const auto& c : cases)
        EXPECT_EQ(store.DialogText(c.dialog, c.control, "fallback"), QString::fromUtf8(c.text))
            << c.dialog << "/" << c.control;
    // Two lookups hit 103 but only one line is logged, which shows the damaged entry is read once
    // and remembered.
    EXPECT_EQ(log.Lines().filter("dialog/103.json is damaged").size(), 1)
        << "a damaged entry is read and logged once\n"
        << log.Lines().join("\n").toStdString();
    // The store is shared, so the module root is cleared to keep other tests on the pack alone.
    store.SetModuleRoot(QString());
}

TEST(RccImageTest, EveryCutOrChangedByteIsRefusedOrHarmless)
{
    const QByteArray good = TestModule();
    ASSERT_TRUE(CheckRccImage(good, nullptr));
    // Every proper prefix, the empty one included, must be refused, so the check measures each
    // part against the whole image.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(CheckRccImage(good.left(cut), nullptr)) << "cut at " << cut;

    // A changed byte that passes the check must still be safe to look up in
    // (the sanitizers watch every read).
    const QStringList paths{"strings.txt", "txt/221.txt", "accelerators/192.json", "missing/1.txt"};
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const char value : {char(0xff), char(0x00), char(0x7f)}) {
            QByteArray changed = good;
            changed[at] = value;
            // Only changed images that still pass the check go on to be registered and read.
            if (!CheckRccImage(changed, nullptr))
                continue;
            const auto* data = reinterpret_cast<const uchar*>(changed.constData());
            // The image is unregistered before changed goes out of scope at the end of this round.
            if (!QResource::registerResource(data, "/changed"))
                continue;
            // The missing path makes sure a failed lookup in a changed image is also exercised.
            for (const QString& path : paths) {
                QFile file(":/changed/" + path);
                if (file.open(QIODevice::ReadOnly))
                    file.readAll();
            }
            QResource::unregisterResource(data, "/changed");
        }
    }
}

TEST(RccImageTest, TheServerLooksForTheSameModuleName)
{
    // The sample texts of the server switch on the file the programs load.
    EXPECT_STREQ(kEnglishResourceLibrary, "ResEN.rcc");
}
