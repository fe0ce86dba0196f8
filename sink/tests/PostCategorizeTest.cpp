/*
 * Drives the post-categorize event sink against a stub processor library. A sink object loads the
 * library on demand and hands it each unmarked message. It marks the message with a DWORD property
 * when processing succeeds, and writes one error line when loading fails. Before each test the
 * fixture installs the stub. On tear-down it resets the sweep period and checks that the library
 * is unloaded, so every sink made in a test must be released by its end. Log checks compare
 * against a count taken beforehand, since the log keeps lines from earlier steps.
 */
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "sink/CPostCategorize.h"
#include "sink/tests/support/SinkModuleFolder.h"

namespace {

using SinkTest::CountInLog;
using SinkTest::InModuleFolder;
using SinkTest::IsLoaded;

// The path the sink is expected to load from, in its own module folder; the failure lines and the
// loaded-library checks both name it.
const std::string kProcessor = InModuleFolder("KvOrdzProc.so");

CComPtr<IMailTransportOnPostCategorize> MakeSink()
{
    CComPtr<IMailTransportOnPostCategorize> sink;
    EXPECT_EQ(CPostCategorize::CreateInstance(&sink), S_OK);
    return sink;
}

// A one-recipient message whose content is a Subject line, any extra header lines, a blank line
// and a short body. An extra header such as X-Stub steers what the stub processor does.
CComPtr<IMailMsgProperties> MakeMessage(const std::string& extraHeader = std::string())
{
    CComPtr<IMailMsgProperties> message;
    MailMsgEnvelope envelope;
    envelope.senderSmtp = CStringA("anna@example.com");
    envelope.recipients.push_back({CStringA("bob@outside.org"), std::nullopt, std::nullopt});
    EXPECT_EQ(Platform::CreateMailMsg("Subject: Hello\r\n" + extraHeader + "\r\nHi.\r\n", envelope, &message), S_OK);
    return message;
}

// Asks for the size first, so the string holds exactly the content's bytes before they are read
// into it.
std::string ContentOf(IMailMsgProperties* message)
{
    DWORD size = 0;
    message->GetContentSize(&size);
    std::string content(size, '\0');
    DWORD read = 0;
    message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(content.data()));
    return content;
}

// Marked only when the property exists and holds the expected value; another value at the same id
// counts as unmarked.
bool IsMarked(IMailMsgProperties* message)
{
    DWORD marker = 0;
    return SUCCEEDED(message->GetDWORD(kProcessedMarkerId, &marker)) && marker == kProcessedMarkerValue;
}

// Looks up an export of the stub without loading it: with RTLD_NOLOAD, dlopen returns null unless
// the library is already loaded. Closing the handle at once only drops the reference this dlopen
// added, so the pointer stays usable while the sink keeps the library loaded.
template <class Function>
Function StubExport(const char* name)
{
    void* handle = dlopen(kProcessor.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_TRUE(handle) << name;
    auto function = handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
    if (handle)
        dlclose(handle);
    return function;
}

// One message through a new sink object fails, unmarked, with one error line.
void ExpectFailureLoggedOnce(const std::string& reason)
{
    const std::string line = "Error: Error in post categorize event. " + reason + "\r\n";
    const size_t before = CountInLog(line);
    CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
    CComPtr<IMailMsgProperties> message = MakeMessage();
    // E_FAIL marks a failure to load or use the library, as against S_FALSE, which comes back for
    // a message the processor leaves alone.
    EXPECT_EQ(sink->OnMessagePostCategorize(message, nullptr, nullptr), E_FAIL);
    EXPECT_FALSE(IsMarked(message));
    EXPECT_EQ(CountInLog(line), before + 1);
}

class PostCategorizeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The assert ensures no sink from an earlier test still holds the library.
        SinkTest::InstallModule(STUB_PROCESSOR);
        ASSERT_FALSE(IsLoaded(kProcessor));
    }
    void TearDown() override
    {
        // Resets the sweep period a test may have shortened; the check below then catches any sink
        // still holding the library.
        CPostCategorizeProcDllProxy::SetSweepPeriodForTests(0);
        EXPECT_FALSE(IsLoaded(kProcessor)) << "a sink object outlived its test";
    }
};

TEST_F(PostCategorizeTest, TheEventClassAnswersItsInterfacesAndLogsItsLife)
{
    const size_t created = CountInLog(" Instantiating event sink object.");
    const size_t destroyed = CountInLog(" Destroying event sink object.");
    {
        CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
        EXPECT_EQ(CountInLog(" Instantiating event sink object."), created + 1);
        CComPtr<IDispatch> dispatch;
        CComPtr<IPostCategorize> own;
        CComPtr<IEventIsCacheable> cacheable;
        CComPtr<IClassFactory> notMine;
        EXPECT_EQ(sink.QueryInterface(&dispatch), S_OK);
        EXPECT_EQ(sink.QueryInterface(&own), S_OK);
        EXPECT_EQ(sink.QueryInterface(&cacheable), S_OK);
        // S_OK from IsCacheable lets the event system keep one sink object and reuse it across
        // events.
        EXPECT_EQ(cacheable->IsCacheable(), S_OK);
        EXPECT_EQ(sink.QueryInterface(&notMine), E_NOINTERFACE);
        // A null message still gives success.
        EXPECT_EQ(sink->OnMessagePostCategorize(nullptr, nullptr, nullptr), S_OK);
    }
    EXPECT_EQ(CountInLog(" Destroying event sink object."), destroyed + 1);
}

TEST_F(PostCategorizeTest, AMarkedMessagePassesWithoutTheLibrary)
{
    CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
    CComPtr<IMailMsgProperties> message = MakeMessage();
    // A message marked beforehand is skipped, so the library is never loaded and the content stays
    // as it was.
    message->PutDWORD(kProcessedMarkerId, kProcessedMarkerValue);
    const std::string before = ContentOf(message);
    EXPECT_EQ(sink->OnMessagePostCategorize(message, nullptr, nullptr), S_OK);
    EXPECT_FALSE(IsLoaded(kProcessor));
    EXPECT_EQ(ContentOf(message), before);
}

TEST_F(PostCategorizeTest, AProcessedMessageIsMarkedAndTheCallSucceeds)
{
    CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
    const size_t processed = CountInLog(" Stub processor: ok");
    CComPtr<IMailMsgProperties> fresh = MakeMessage();
    EXPECT_EQ(sink->OnMessagePostCategorize(fresh, nullptr, nullptr), S_OK);
    EXPECT_TRUE(IsMarked(fresh));
    // The stub appends its footer line after the body.
    EXPECT_EQ(ContentOf(fresh), "Subject: Hello\r\n\r\nHi.\r\n-- stub footer\r\n");

    // Another value in the marker's place is no mark.
    CComPtr<IMailMsgProperties> other = MakeMessage();
    // After processing, the mark overwrites whatever value the property held.
    other->PutDWORD(kProcessedMarkerId, 7);
    EXPECT_EQ(sink->OnMessagePostCategorize(other, nullptr, nullptr), S_OK);
    EXPECT_TRUE(IsMarked(other));
    // The processor logged through the services it was lent.
    EXPECT_EQ(CountInLog(" Stub processor: ok"), processed + 2);
}

TEST_F(PostCategorizeTest, AMessageTheProcessorLeavesIsNotMarked)
{
    CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
    CComPtr<IMailMsgProperties> message = MakeMessage("X-Stub: fail\r\n");
    EXPECT_EQ(sink->OnMessagePostCategorize(message, nullptr, nullptr), S_FALSE);
    EXPECT_FALSE(IsMarked(message));
}

TEST_F(PostCategorizeTest, ALibraryWithoutTheExportGivesOneErrorLineAndIsStillUnloadedLater)
{
    // A short sweep period lets the library that did load, without its export, be unloaded soon
    // after. WaitUntilUnloaded then observes that.
    CPostCategorizeProcDllProxy::SetSweepPeriodForTests(20);
    SinkTest::InstallModule(STUB_PROCESSOR_WITHOUT_EXPORT);
    ExpectFailureLoggedOnce("Failed to get \"GetProcessor\" function from " + kProcessor + " module.");
    EXPECT_TRUE(SinkTest::WaitUntilUnloaded(kProcessor));
}

TEST_F(PostCategorizeTest, AMissingLibraryIsLoggedAndTheMessageLeftUnmarked)
{
    // With the installed file deleted, the load fails and the loader's own message is appended to
    // the error line.
    std::remove(kProcessor.c_str());
    ExpectFailureLoggedOnce("Failed to load " + kProcessor +
                            " module. The loader says: cannot open shared object file: No such file or directory.");
}

TEST_F(PostCategorizeTest, CallsFromSeveralThreadsRunOneAfterAnother)
{
    CComPtr<IMailTransportOnPostCategorize> sink = MakeSink();
    std::vector<std::thread> threads;
    // Three threads each send two slow messages through one sink; the stub records the most calls
    // it saw running at once.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int m = 0; m < 2; ++m) {
                CComPtr<IMailMsgProperties> message = MakeMessage("X-Stub: slow\r\n");
                EXPECT_EQ(sink->OnMessagePostCategorize(message, nullptr, nullptr), S_OK);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Loaded still: the sink keeps it cached.
    const auto mostAtOnce = StubExport<int (*)()>("StubProcessorMostAtOnce");
    ASSERT_TRUE(mostAtOnce);
    EXPECT_EQ(mostAtOnce(), 1);
}

}  // namespace
