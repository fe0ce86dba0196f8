// What the tests of the directory pickers share: the test directory the
// running test program serves (the LDIF file or the slapd fixture with the
// same entries), and driving a picker's window through the scripted UI.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/userfilters/CADObjectPicker.h"
#include "platform/adsi/DirectoryBackend.h"

namespace UserFiltersTest {

// The test directory of this test program (defined once per program).
std::shared_ptr<Adsi::IDirectoryBackend> MakePickerTestBackend();

// Every directory lookup goes to `backend` while this lives.
class TestDirectory {
public:
    explicit TestDirectory(std::shared_ptr<Adsi::IDirectoryBackend> backend = MakePickerTestBackend())
    {
        Adsi::SetDirectoryBackendForTests(std::move(backend));
    }
    ~TestDirectory() { Adsi::SetDirectoryBackendForTests(nullptr); }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;
};

// The tests every test directory passes (PickerContractTest.cpp); each
// test program instantiates them once, named after its directory.
class PickerContractTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { AdminTest::UseProgramResources(); }
    void TearDown() override { KvTestUi().modalHandler = nullptr; }

    TestDirectory m_directory;
};

// Whether two distinguished names or ADsPaths name the same object (a
// server may write the attribute types in lower case). The path must start
// with "LDAP://" when `path` says it is one.
::testing::AssertionResult SameObject(const CStringA& actual, const CStringA& expected);

// The names in the object picker's result list, in order.
QStringList ListedNames(const QDialog& picker);
// Clicks the rows with these names as a person does, Ctrl held.
void ClickRows(const QDialog& picker, const QStringList& names);
// Types `text` into the object picker's search field and searches.
void Search(const QDialog& picker, const QString& text);

// What one run of the object picker saw and chose.
struct PickerRun {
    bool confirmed = false;
    QString caption;
    QStringList listed;
    std::vector<AD::CADObjectPicker::SSelectionItem> selection;
};

// Shows the picker; in its window `text` is searched, the rows named
// `chosen` are clicked and OK is pressed (`ok` false: Cancel).
PickerRun RunObjectPicker(AD::CADObjectPicker& picker, const QString& text, const QStringList& chosen,
                          bool ok = true);

}  // namespace UserFiltersTest
