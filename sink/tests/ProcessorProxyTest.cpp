/*
 * Tests the proxy that finds, loads, hands out and later unloads the processor library. The path
 * comes from a registry value resolved against the sink's own folder. LoadProcessorModule and
 * FreeProcessorModule bracket each use, and a sweep (Execute) frees the library once a whole
 * period passes without use. The fixture installs the stub first. On tear-down it clears the
 * registry value and checks that no proxy still holds the library.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "base/KvException.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/win32/Module.h"
#include "sink/CPostCategorizeProcDllProxy.h"
#include "sink/ProcessorModulePath.h"
#include "sink/tests/support/SinkModuleFolder.h"

namespace {

using SinkTest::InModuleFolder;
using SinkTest::IsLoaded;

// A period long enough that the proxy's own timer does not sweep during a test, so only explicit
// Execute calls do.
constexpr DWORD kNeverSweeps = 3600000;

// Resolves with the default name; the warning is dropped here and checked only in the root test.
std::string ResolvedPath()
{
    CStringA warning;
    return ResolveProcessorModulePath(KV_THIS_MODULE, kDefaultProcessorModule, warning).str();
}

// Loads, runs one message through and gives the library back; the processor's result.
int RunMessage(CPostCategorizeProcDllProxy& proxy)
{
    // Load, GetProcessor and Free come in this order. The processor is released inside the inner
    // block, before the free, so no object of the library is held when it may be unloaded. The
    // result stays -1 when no processor came back.
    CComPtr<IMailMsgProperties> message;
    EXPECT_EQ(CMailMsg::CreateInstance(&message), S_OK);
    proxy.LoadProcessorModule();
    int result = -1;
    {
        CComPtr<IPostCategorizeProc> processor;
        proxy.GetProcessor(processor);
        EXPECT_TRUE(processor);
        if (processor)
            result = processor->ProcessMessage(nullptr, message, nullptr, nullptr);
    }
    proxy.FreeProcessorModule();
    return result;
}

// Gives the text of a KvException the call throws, or a fixed marker when it throws none, so
// failures compare as strings.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error::KvException& e) {
        return e.GetErrorText().str();
    }
    return "(nothing raised)";
}

class ProcessorProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        SinkTest::InstallModule(STUB_PROCESSOR);
        ASSERT_FALSE(IsLoaded(m_path));
    }
    void TearDown() override
    {
        SinkTest::SetProcessorModuleValue(nullptr);
        EXPECT_FALSE(IsLoaded(m_path));
    }

    const std::string m_path = InModuleFolder("KvOrdzProc.so");
};

TEST_F(ProcessorProxyTest, TheLibraryLiesInTheSinkFolderUnderTheNameTheRegistryGives)
{
    // A plain name lands in the sink's folder, an absolute path is used as it stands, and an empty
    // value falls back to the default name.
    EXPECT_EQ(ResolvedPath(), InModuleFolder("KvOrdzProc.so"));
    SinkTest::SetProcessorModuleValue("Other.so");
    EXPECT_EQ(ResolvedPath(), InModuleFolder("Other.so"));
    SinkTest::SetProcessorModuleValue("/opt/elsewhere/Proc.so");
    EXPECT_EQ(ResolvedPath(), "/opt/elsewhere/Proc.so");
    SinkTest::SetProcessorModuleValue("");
    EXPECT_EQ(ResolvedPath(), InModuleFolder("KvOrdzProc.so"));

    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kEventSinkKey), ERROR_SUCCESS);
    // Taken literally; a value that is no string, too long or not terminated is passed over.
    ASSERT_EQ(key.SetStringValue(kProcessorModuleValue, "%HOME%.so", REG_EXPAND_SZ), ERROR_SUCCESS);
    EXPECT_EQ(ResolvedPath(), InModuleFolder("%HOME%.so"));
    ASSERT_EQ(key.SetDWORDValue(kProcessorModuleValue, 1), ERROR_SUCCESS);
    EXPECT_EQ(ResolvedPath(), InModuleFolder("KvOrdzProc.so"));
    ASSERT_EQ(key.SetStringValue(kProcessorModuleValue, std::string(1023, 'x').c_str()), ERROR_SUCCESS);
    EXPECT_EQ(ResolvedPath(), InModuleFolder("KvOrdzProc.so"));
    // 15 bytes is the name's length without its terminating zero.
    ASSERT_EQ(key.SetValue(kProcessorModuleValue, REG_SZ, "Unterminated.so", 15), ERROR_SUCCESS);
    EXPECT_EQ(ResolvedPath(), InModuleFolder("KvOrdzProc.so"));
}

TEST_F(ProcessorProxyTest, RootTrustsTheValueOnlyInARegistryFileNoOneElseCanChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only a process running as root checks the registry file";
    SinkTest::SetProcessorModuleValue("Other.so");
    const std::string registry = InModuleFolder("registry.reg");
    // Made writable by all, the registry file's value is ignored by a root process, which falls
    // back to the default and says why in the warning.
    ASSERT_EQ(chmod(registry.c_str(), 0666), 0);
    CStringA warning;
    EXPECT_EQ(ResolveProcessorModulePath(KV_THIS_MODULE, kDefaultProcessorModule, warning).str(),
              InModuleFolder("KvOrdzProc.so"));
    EXPECT_NE(warning.Find("can be changed by other users"), -1) << warning.str();
    // Back to owner-only write, the value is honoured again and the warning comes back empty, so a
    // resolve clears an earlier warning.
    ASSERT_EQ(chmod(registry.c_str(), 0644), 0);
    EXPECT_EQ(ResolveProcessorModulePath(KV_THIS_MODULE, kDefaultProcessorModule, warning).str(),
              InModuleFolder("Other.so"));
    EXPECT_TRUE(warning.IsEmpty());
}

TEST_F(ProcessorProxyTest, TheSweepFreesTheLibraryAfterAWholePeriodOutOfUse)
{
    CPostCategorizeProcDllProxy proxy(KV_THIS_MODULE, kDefaultProcessorModule, kNeverSweeps);
    EXPECT_EQ(RunMessage(proxy), 0);
    ASSERT_TRUE(IsLoaded(m_path));
    proxy.Execute(0);  // used in this period: kept
    EXPECT_TRUE(IsLoaded(m_path));
    proxy.Execute(0);  // a whole period without use
    EXPECT_FALSE(IsLoaded(m_path));

    // In use across sweeps: kept.
    proxy.LoadProcessorModule();
    proxy.Execute(0);
    proxy.Execute(0);
    EXPECT_TRUE(IsLoaded(m_path));
    proxy.FreeProcessorModule();
    proxy.Execute(0);
    // The free counts as use within this period, so one more sweep is needed before the library
    // goes.
    EXPECT_TRUE(IsLoaded(m_path));
    proxy.Execute(0);
    EXPECT_FALSE(IsLoaded(m_path));
}

TEST_F(ProcessorProxyTest, AfterAShortIdleTimeTheLibraryIsUnloadedAndTheNextMessageLoadsItAgain)
{
    // A short period lets the proxy's own timer unload the library; a later load opens it again
    // and the processor works as before.
    CPostCategorizeProcDllProxy proxy(KV_THIS_MODULE, kDefaultProcessorModule, 20);
    EXPECT_EQ(RunMessage(proxy), 0);
    EXPECT_TRUE(SinkTest::WaitUntilUnloaded(m_path));

    proxy.LoadProcessorModule();
    EXPECT_TRUE(IsLoaded(m_path));
    CComPtr<IPostCategorizeProc> processor;
    proxy.GetProcessor(processor);
    CComPtr<IMailMsgProperties> message;
    ASSERT_EQ(CMailMsg::CreateInstance(&message), S_OK);
    EXPECT_EQ(processor->ProcessMessage(nullptr, message, nullptr, nullptr), 0);
    // Released before FreeProcessorModule, as in RunMessage.
    processor.Release();
    proxy.FreeProcessorModule();
}

TEST_F(ProcessorProxyTest, DestroyingTheProxyFreesTheLibrary)
{
    {
        CPostCategorizeProcDllProxy proxy(KV_THIS_MODULE, kDefaultProcessorModule, kNeverSweeps);
        RunMessage(proxy);
        EXPECT_TRUE(IsLoaded(m_path));
    }
    // The proxy's destructor frees the library even though no sweep has run.
    EXPECT_FALSE(IsLoaded(m_path));
}

TEST_F(ProcessorProxyTest, FailuresNameTheLibrary)
{
    // A relative name resolves into the sink's folder, so each message below names the full path.
    CPostCategorizeProcDllProxy proxy(KV_THIS_MODULE, "Missing.so", kNeverSweeps);
    CComPtr<IPostCategorizeProc> processor;
    // Asking for the processor before any load raises "is not loaded" instead of loading.
    EXPECT_EQ(ErrorOf([&] { proxy.GetProcessor(processor); }), InModuleFolder("Missing.so") + " is not loaded.");
    EXPECT_EQ(ErrorOf([&] { proxy.LoadProcessorModule(); }),
              "Failed to load " + InModuleFolder("Missing.so") +
                  " module. The loader says: cannot open shared object file: No such file or directory.");

    SinkTest::InstallModule(STUB_PROCESSOR_WITHOUT_EXPORT, "NoExport.so");
    CPostCategorizeProcDllProxy noExport(KV_THIS_MODULE, "NoExport.so", kNeverSweeps);
    // The load succeeds because the file exists; only the lookup of the GetProcessor export fails,
    // and the free balances the load.
    noExport.LoadProcessorModule();
    EXPECT_EQ(ErrorOf([&] { noExport.GetProcessor(processor); }),
              "Failed to get \"GetProcessor\" function from " + InModuleFolder("NoExport.so") + " module.");
    noExport.FreeProcessorModule();
}

}  // namespace
