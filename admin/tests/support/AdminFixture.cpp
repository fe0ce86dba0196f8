/*
 * Prepares and restores the shared state that every admin window test uses: the program's built-in
 * resources, a temporary folder reported as the module folder, a reset scripted UI, and a cleared
 * dialog table. ReadBytes reads a whole file for comparisons.
 */
#include "admin/tests/support/AdminFixture.h"

#include <fstream>
#include <iterator>

#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/Module.h"

void AdminFixture::SetUp()
{
    // The ASSERT ends SetUp if the temporary folder could not be created.
    ASSERT_TRUE(m_folder.isValid());
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    Platform::SetModuleFolderForTests(m_folder.path().toStdString());
    KvTestUi().Reset();
    // The global dialog table is saved before it is cleared, and TearDown puts it back, so one
    // test's recorders never reach the next test.
    m_saved = m_dialogs;
    m_dialogs = CAdminDialogs();
}

void AdminFixture::TearDown()
{
    m_dialogs = m_saved;
    KvTestUi().Reset();
    Platform::SetModuleFolderForTests("");
}

QString AdminFixture::FolderPath(const QString& name) const
{
    // An empty name gives the folder itself.
    return name.isEmpty() ? m_folder.path() : m_folder.filePath(name);
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty iterator range, and so an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
