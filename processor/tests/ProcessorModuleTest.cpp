// The built KvOrdzProc.so as the sink uses it: its one export, the
// processor's interface, and loading, unloading and loading it again in one
// process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com/Stream.h"
#include "processor/tests/support/MimeReader.h"
#include "processor/tests/support/ProcessorHost.h"

namespace ProcessorTest {
namespace {

const std::string kCorpus = std::string(KV_TEST_SOURCE_DIR) + "/data/e2e";

class ProcessorModuleTest : public testing::Test {
protected:
    ProcessorInstallation m_installation;
    ProcessorHost m_host{m_installation};
};

TEST_F(ProcessorModuleTest, ExportsOnlyTheProcessorEntry)
{
    void* handle = dlopen(m_host.ProcessorPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(dlsym(handle, "GetPostCategorizeProc"));
    // The shared code inside stays private to the library.
    EXPECT_FALSE(dlsym(handle, "_ZN19CPostCategorizeProc14CreateInstanceEPP19IPostCategorizeProc"));
    dlclose(handle);
}

TEST_F(ProcessorModuleTest, TheEntryAndTheInterface)
{
    const GetPostCategorizeProcFunc getProcessor = m_host.GetExport();
    ASSERT_TRUE(getProcessor);
    // A null out argument makes and drops a processor.
    EXPECT_EQ(getProcessor(nullptr), S_OK);

    CComPtr<IPostCategorizeProc> processor;
    ASSERT_EQ(getProcessor(&processor), S_OK);
    ASSERT_TRUE(processor);
    struct Query {
        const IID* iid;
        HRESULT expected;
    };
    for (const Query& query : {Query{&IID_IPostCategorizeProc, S_OK}, Query{&IID_IUnknown, S_OK},
                               Query{&IID_IStream, E_NOINTERFACE}, Query{&IID_IServicesContainer, E_NOINTERFACE}}) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(processor->QueryInterface(*query.iid, &object), query.expected);
        if (query.expected == S_OK) {
            EXPECT_EQ(object, static_cast<void*>(processor.p));
            processor->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
    // No message: nothing to do, not marked.
    EXPECT_EQ(processor->ProcessMessage(m_host.Services(), nullptr, nullptr, nullptr), 1);
}

TEST_F(ProcessorModuleTest, LoadedUsedUnloadedAndLoadedAgain)
{
    const TestCase testCase = LoadCase(kCorpus + "/plain-outgoing");
    const Outcome first = m_host.Run(testCase);
    ASSERT_EQ(first.result, 0);
    ASSERT_TRUE(ReadMime(first.content).text);
    EXPECT_NE(ReadMime(first.content).text->find("Karvelo Example Ltd."), std::string::npos);

    m_host.UnloadProcessor();
    EXPECT_FALSE(m_host.IsProcessorLoaded());

    m_host.LoadProcessor();
    ASSERT_TRUE(m_host.IsProcessorLoaded());
    const Outcome second = m_host.Run(testCase);
    EXPECT_EQ(second.result, 0);
    EXPECT_TRUE(second.content == first.content);
    EXPECT_EQ(second.statisticsRows.size(), 1u);
}

}  // namespace
}  // namespace ProcessorTest
