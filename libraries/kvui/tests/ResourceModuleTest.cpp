// Resource modules from a list: next to the program first, then by the bare
// name, in list order; the error text when none loads; a page whose header
// texts come from a module.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/KvException.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvResourceModule.h"
#include "platform/win32/Module.h"

namespace {

// Each test gets two temporary folders. The platform layer treats one as the program's folder, and
// the other is made the current directory so that bare names resolve there.
class ResourceModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders must exist before the module folder and the current directory are switched
        // to them.
        ASSERT_TRUE(m_program.isValid() && m_working.isValid());
        Platform::SetModuleFolderForTests(m_program.path().toStdString());
        // The current directory is process-wide, so it is saved here and restored in TearDown to
        // keep later tests unaffected.
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_working.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(m_previous);
        Platform::SetModuleFolderForTests("");
    }
    static void Put(const QString& folder, const char* name)
    {
        // Every name gets a copy of the same built test module, so each test tells modules apart
        // only by where they are found.
        ASSERT_TRUE(QFile::copy(KV_TEST_MODULE, folder + "/" + name));
    }

    QTemporaryDir m_program;
    QTemporaryDir m_working;
    QString m_previous;
};

}  // namespace

TEST_F(ResourceModuleTest, TheProgramFolderComesFirstThenTheBareNames)
{
    // A is only in the working folder and B only next to the program. B wins even though A comes
    // first in the list, because every program-folder candidate is tried before any bare name.
    Put(m_working.path(), "A.rcc");
    Put(m_program.path(), "B.rcc");
    {
        // The blanks around the names and the separator are trimmed before lookup.
        KvResourceModule module(" A.rcc ; B.rcc ");
        EXPECT_EQ(module.FilePath(), m_program.filePath("B.rcc")) << "B next to the program wins over A elsewhere";
        EXPECT_EQ(module.LoadString(150), "Active rules: %d");
        // Numbers the module lacks give an empty string, a null image or no menu, and nothing is
        // thrown.
        EXPECT_EQ(module.LoadString(4711), "");
        EXPECT_TRUE(module.LoadBitmap(180).isNull());
        EXPECT_TRUE(module.LoadIcon(128).isNull());
        EXPECT_FALSE(module.LoadMenu(177).has_value());
    }
    // Now neither name is next to the program, so the bare names are tried in list order, and B,
    // now in the working folder, comes first.
    QFile::remove(m_program.filePath("B.rcc"));
    Put(m_working.path(), "B.rcc");
    KvResourceModule bare("B.rcc;A.rcc");
    EXPECT_EQ(QFileInfo(bare.FilePath()).fileName(), "B.rcc") << "bare names in list order";
}

TEST_F(ResourceModuleTest, NoLoadableModuleRaises)
{
    // This file begins like a resource file but holds nothing more, so A is found yet fails to
    // load, and B exists nowhere.
    QFile damaged(m_program.filePath("A.rcc"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("qres but nothing else");
    damaged.close();
    try {
        KvResourceModule module("A.rcc; B.rcc");
        ADD_FAILURE() << "no exception";
    } catch (const Error::KvException& e) {
        // The message joins the trimmed names with ", ".
        EXPECT_EQ(e.GetErrorText(), "Failed to load resource from modules: 'A.rcc, B.rcc'");
        EXPECT_EQ(e.GetSourceFile(), "");
        EXPECT_EQ(e.GetLine(), 0);
    }
}

TEST_F(ResourceModuleTest, APageTakesItsHeaderFromAModule)
{
    Put(m_program.path(), "ResEN.rcc");
    KvPropSheet sheet(QString("Caption"));
    // The title and subtitle come from string numbers 229 and 143 of the module, the same numbers
    // ResourceStoreTest reads.
    auto* page = new KvPropPage(&sheet, "ResEN.rcc", 103, 229, 143);
    sheet.AddPage(page);
    EXPECT_EQ(page->HeaderTitle(), "Karvelo Ordanza Admin - (changes not saved)");
    EXPECT_EQ(page->HeaderSubtitle(), "Are you sure you want to delete this rule?");
    // A module that cannot be loaded makes the page constructor throw instead of falling back.
    EXPECT_THROW(KvPropPage(&sheet, "Missing.rcc", 103, 229, 143), Error::KvExceptionText);
}
