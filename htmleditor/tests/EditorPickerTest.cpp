// The designer's special character from the real picker class: registered,
// or from the module beside the program when it was never registered, and
// the error when neither is there.
#include <QDir>

#include "htmleditor/CommandIds.h"
#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/support/tests/AnswerNextPicker.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace EditorTest {
namespace {

// Path of the library whose exports CallModule runs; it lies in the same folder as the editor
// program.
constexpr char kPickerModule[] = KV_BIN_DIR "/KvHtmlEditorSupport.so";

// Loads the library, runs the named export (one taking no arguments) and unloads it. Returns
// E_FAIL when the library does not load, E_NOTIMPL when the export is missing, and otherwise the
// export's own result.
HRESULT CallModule(const char* exportName)
{
    HMODULE module = LoadLibraryA(kPickerModule);
    if (!module)
        return E_FAIL;
    auto function = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, exportName));
    const HRESULT hr = function ? function() : E_NOTIMPL;
    FreeLibrary(module);
    return hr;
}

class EditorPickerTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Both registry hives point at files under Path(), so registering and unregistering in the
        // test writes only to these files.
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, Path("registry.reg").toStdString());
        Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser,
                                          Path("user/registry.reg").toStdString());
        // An empty folder. Used as the program's folder, it leaves registration as the only way to
        // reach the module.
        ASSERT_TRUE(QDir().mkpath(Path("elsewhere")));
    }
    void TearDown() override
    {
        // The overrides are cleared before the fixture's own teardown, so none outlives the test.
        Platform::SetModuleFolderForTests("");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser, "");
        EditorFixture::TearDown();
    }

    // Resets the paragraph to "Price", puts the caret at its end, has the next picker answer 2 and
    // runs the command. Returns the paragraph's text, which grows only if a picker was reached.
    QString InsertEuro()
    {
        Engine().SetText(Engine().ElementById("p"), Html::ElementText::InnerText, "Price");
        Select("p", Html::SelectMode::CaretEnd);
        AnswerNextPicker(2);
        Run(Cmd::SpecialCharacter);
        return Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText);
    }
};

TEST_F(EditorPickerTest, ComesFromTheRegisteredClassOrTheModuleBesideTheProgram)
{
    OpenPair("<p id='p'>Price</p>", "");

    // Never registered: the module beside the program.
    Platform::SetModuleFolderForTests(KV_BIN_DIR);
    EXPECT_EQ(InsertEuro(), QString::fromUtf8("Price€"));

    // Registered: found wherever the program lies.
    Platform::SetModuleFolderForTests("");
    // The module folder is empty again before this call, so the later lookups from "elsewhere" can
    // only succeed through this registration.
    ASSERT_EQ(CallModule("DllRegisterServer"), S_OK);
    Platform::SetModuleFolderForTests(Path("elsewhere").toStdString());
    EXPECT_EQ(InsertEuro(), QString::fromUtf8("Price€"));
    EXPECT_TRUE(KvTestUi().dialogs.empty());

    // Neither.
    Platform::SetModuleFolderForTests("");
    ASSERT_EQ(CallModule("DllUnregisterServer"), S_OK);
    Platform::SetModuleFolderForTests(Path("elsewhere").toStdString());
    CStringW code;
    // With neither a registration nor a module beside the program, the class lookup fails. The
    // command then shows exactly one error dialog.
    EXPECT_EQ(PickWithPickerClass(code), REGDB_E_CLASSNOTREG);
    Run(Cmd::SpecialCharacter);
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1053], "Error inserting a symbol.");
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1055], "Unknown error.");
}

}  // namespace
}  // namespace EditorTest
