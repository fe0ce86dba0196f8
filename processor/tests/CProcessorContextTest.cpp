/*
 * Exercises CProcessorContext with fake services. It takes the log from its services container and
 * rotates it once when built. It hands out a logger that accepts lines even when there is no log
 * or no container. It keeps the latest sender record while earlier holders keep theirs, and it
 * returns the same MAPI initializer and stats entry on every call.
 */
#include "processor/CProcessorContext.h"

#include <gtest/gtest.h>

#include "processor/tests/support/FakeProcessorServices.h"

namespace {

using TestSupport::FakeLogFile;
using TestSupport::FakeServicesContainer;

TEST(CProcessorContextTest, TakesTheLogFromTheContainer)
{
    CComPtr<FakeLogFile> log(new FakeLogFile);
    CComPtr<FakeServicesContainer> services(new FakeServicesContainer);
    services->AddService(IID_ILogFile, log);
    CRefCountPtr<CProcessorContext> context(new CProcessorContext(CComPtr<IServicesContainer>(services.p)));
    // Building the context alone made exactly one rotate call on the log.
    EXPECT_EQ(log->GetRotateCalls(), 1);
    EXPECT_EQ(context->GetLogger().p, static_cast<ILogFile*>(log.p));
    EXPECT_EQ(context->GetServicesContainer().p, static_cast<IServicesContainer*>(services.p));
}

TEST(CProcessorContextTest, WithoutALogLinesGoNowhere)
{
    CComPtr<FakeServicesContainer> services(new FakeServicesContainer);
    // The same checks run for a container that holds no log and for a null container.
    for (CComPtr<IServicesContainer> container : {CComPtr<IServicesContainer>(services.p), CComPtr<IServicesContainer>()}) {
        CRefCountPtr<CProcessorContext> context(new CProcessorContext(container));
        const CComPtr<ILogFile> logger = context->GetLogger();
        ASSERT_TRUE(logger);
        EXPECT_EQ(logger->WriteInfo("dropped", 0), S_OK);
        EXPECT_EQ(logger->WriteError("dropped", 0), S_OK);
    }
}

TEST(CProcessorContextTest, SenderRecordAndMapiInitializer)
{
    CRefCountPtr<CProcessorContext> context(new CProcessorContext(nullptr));
    EXPECT_FALSE(context->GetSenderAdData());
    const CRefCountPtr<AD::CUserAdData> first = context->CreateSenderAdData("a@example.com", CStringW(u" CN=A "));
    const CRefCountPtr<AD::CUserAdData> second = context->CreateSenderAdData("b@example.com", CStringW());
    EXPECT_EQ(context->GetSenderAdData(), second);
    // A holder of the first record still holds a valid record.
    EXPECT_EQ(first->GetAddress(), CStringA("a@example.com"));
    // The distinguished name was passed with surrounding spaces and comes back trimmed.
    EXPECT_EQ(first->GetDistinguishedName(), CStringW(u"CN=A"));

    EXPECT_EQ(context->GetMapiInitializer(), context->GetMapiInitializer());
    // The append shows on the next call, so the stats entry is returned by reference and not as a
    // copy.
    context->GetStatsEntry().rulesApplied += "[A]";
    EXPECT_EQ(context->GetStatsEntry().rulesApplied, CStringA("[A]"));
}

}  // namespace
