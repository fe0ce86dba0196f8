// The picker library as the editor uses it: registered for the machine or
// for the user, created by its class, shown, and never unloaded.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "htmleditor/support/ISpecialCharacterPicker.h"
#include "htmleditor/support/tests/AnswerNextPicker.h"
#include "platform/com/Com.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/tests/RegistryTestFolder.h"

namespace {

// The class's registry path, relative to a root key.
const std::string kClassKey = "CLSID\\" + Platform::GuidToString(CLSID_SpecialCharacterPicker);

// Returns an empty string when the key cannot be opened for reading; a null name reads the key's
// default value.
CStringA Value(HKEY root, const std::string& key, const char* name = nullptr)
{
    CRegKey opened;
    CStringA value;
    if (opened.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS)
        opened.QueryStringValue(name, value);
    return value;
}

bool KeyExists(HKEY root, const std::string& key)
{
    CRegKey opened;
    return opened.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

class PickerServerTest : public RegistryTestFolder {
protected:
    // Each test loads the module itself and resolves its exports by name.
    void SetUp() override
    {
        RegistryTestFolder::SetUp();
        m_module = LoadLibraryA(KV_SUPPORT_MODULE_PATH);
        ASSERT_NE(m_module, nullptr) << Platform::GetLastModuleLoadError();
    }
    void TearDown() override
    {
        // CoFreeUnusedLibraries runs after the test's own reference to the module is released.
        FreeLibrary(m_module);
        CoFreeUnusedLibraries();
        RegistryTestFolder::TearDown();
    }

    // A missing export becomes E_NOTIMPL, so the test fails on the compared result instead of
    // calling through a null pointer.
    template <typename Function, typename... Args>
    HRESULT Call(const char* name, Args... args)
    {
        auto function = reinterpret_cast<Function>(GetProcAddress(m_module, name));
        return function ? function(args...) : E_NOTIMPL;
    }
    HRESULT Register() { return Call<HRESULT (*)()>("DllRegisterServer"); }
    HRESULT Unregister() { return Call<HRESULT (*)()>("DllUnregisterServer"); }
    HRESULT Install(BOOL install, const char16_t* commandLine)
    {
        return Call<HRESULT (*)(BOOL, LPCOLESTR)>("DllInstall", install, commandLine);
    }

    HMODULE m_module = nullptr;
};

TEST_F(PickerServerTest, RegistersItsClassForTheMachine)
{
    ASSERT_EQ(Register(), S_OK);
    const std::string clsid = Platform::GuidToString(CLSID_SpecialCharacterPicker);
    const std::string appId = Platform::GuidToString(APPID_KvHtmlEditorSupport);
    const struct {
        std::string key;
        const char* value;
        CStringA expected;
    } entries[] = {
        {"KvHtmlEditorSupport.SpecialCharacterP.1", nullptr, "SpecialCharacterPicker Class"},
        {"KvHtmlEditorSupport.SpecialCharacterP.1\\CLSID", nullptr, clsid.c_str()},
        {"KvHtmlEditorSupport.SpecialCharacterPic\\CLSID", nullptr, clsid.c_str()},
        {"KvHtmlEditorSupport.SpecialCharacterPic\\CurVer", nullptr, "KvHtmlEditorSupport.SpecialCharacterP.1"},
        {kClassKey, nullptr, "SpecialCharacterPicker Class"},
        {kClassKey + "\\ProgID", nullptr, "KvHtmlEditorSupport.SpecialCharacterP.1"},
        {kClassKey + "\\VersionIndependentProgID", nullptr, "KvHtmlEditorSupport.SpecialCharacterPic"},
        {kClassKey + "\\InprocServer32", nullptr, KV_SUPPORT_MODULE_PATH},
        {kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClassKey + "\\TypeLib", nullptr, Platform::GuidToString(LIBID_KvHtmlEditorSupportLib).c_str()},
        {"AppID\\" + appId, nullptr, "KvHtmlEditorSupport"},
        {"AppID\\KvHtmlEditorSupport.so", "AppID", appId.c_str()},
    };
    for (const auto& entry : entries)
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, entry.key, entry.value), entry.expected) << entry.key;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + "\\Programmable"));
    // Both ProgID constants are checked at 39 characters.
    EXPECT_EQ(std::string(kSpecialCharacterPickerProgId).size(), 39u);
    EXPECT_EQ(std::string(kSpecialCharacterPickerVersionIndependentProgId).size(), 39u);

    // Unregistering must remove the class key, the version-independent ProgID key and the AppID
    // key.
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "KvHtmlEditorSupport.SpecialCharacterPic"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\" + appId));
}

TEST_F(PickerServerTest, CreatedByItsClassItReturnsTheChosenEntity)
{
    ASSERT_EQ(Register(), S_OK);
    CComPtr<ISpecialCharacterPicker> picker;
    ASSERT_EQ(picker.CoCreateInstance(CLSID_SpecialCharacterPicker, nullptr, CLSCTX_ALL), S_OK);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(picker->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);

    CComBSTR code;
    EXPECT_EQ(picker->GetSignCode(&code), S_OK);
    // Before any choice the returned string is null, not an empty string.
    EXPECT_EQ(code.m_str, nullptr) << "nothing chosen yet";
    EXPECT_EQ(picker->GetSignCode(nullptr), E_POINTER);

    // The click is posted before DoModal, because DoModal runs its own modal loop and does not
    // return until the picker closes.
    AnswerNextPicker(2);
    EXPECT_EQ(picker->DoModal(), S_OK);
    ASSERT_EQ(picker->GetSignCode(&code), S_OK);
    EXPECT_EQ(code, u"&euro;");
    code.Empty();
    ASSERT_EQ(picker->GetSignCode(&code), S_OK);
    // A second call after Empty still yields the text, so the object keeps its choice rather than
    // handing over its only copy.
    EXPECT_EQ(code, u"&euro;") << "each call gives a copy of its own";

    code.Empty();
    AnswerNextPicker(-1);
    // Close gives S_FALSE and leaves the previous choice in place.
    EXPECT_EQ(picker->DoModal(), S_FALSE);
    ASSERT_EQ(picker->GetSignCode(&code), S_OK);
    EXPECT_EQ(code, u"&euro;") << "closing keeps the earlier choice";
}

TEST_F(PickerServerTest, InstallsPerUserOnlyForTheWordUser)
{
    const struct {
        const char16_t* commandLine;
        bool perUser;
    } cases[] = {{u"USER", true}, {u"user", true}, {u"users", false}, {u"", false}, {nullptr, false}};
    const std::string userKey = "Software\\Classes\\" + kClassKey + "\\InprocServer32";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine ? QString::fromUtf16(c.commandLine).toStdString() : "(none)");
        ASSERT_EQ(Install(TRUE, c.commandLine), S_OK);
        // Per-user registration writes under HKEY_CURRENT_USER Software\Classes; machine
        // registration writes under HKEY_LOCAL_MACHINE. Creation must succeed either way.
        EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, userKey), c.perUser);
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + kClassKey), !c.perUser);
        CComPtr<ISpecialCharacterPicker> picker;
        EXPECT_EQ(picker.CoCreateInstance(CLSID_SpecialCharacterPicker, nullptr, CLSCTX_ALL), S_OK);
        picker.Release();
        // Uninstalling with the same command line must remove the class from both places.
        ASSERT_EQ(Install(FALSE, c.commandLine), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userKey));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    }
}

TEST_F(PickerServerTest, StaysLoadedWhenUnused)
{
    ASSERT_EQ(Register(), S_OK);
    {
        CComPtr<ISpecialCharacterPicker> picker;
        ASSERT_EQ(picker.CoCreateInstance(CLSID_SpecialCharacterPicker, nullptr, CLSCTX_ALL), S_OK);
    }
    // The module reports that it can be unloaded once no object is left, yet the code below shows
    // it stays loaded.
    EXPECT_EQ(Call<HRESULT (*)()>("DllCanUnloadNow"), S_OK);
    FreeLibrary(m_module);
    m_module = nullptr;
    CoFreeUnusedLibraries();
    // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded, and a
    // returned handle must be closed again.
    void* handle = dlopen(KV_SUPPORT_MODULE_PATH, RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the widget code stays where Qt may still point";
    if (handle)
        dlclose(handle);
    // Reloaded so that TearDown's FreeLibrary has a handle to release.
    m_module = LoadLibraryA(KV_SUPPORT_MODULE_PATH);
}

}  // namespace
