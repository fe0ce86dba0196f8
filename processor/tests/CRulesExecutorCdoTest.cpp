/*
 * Runs CRulesExecutorCdo on a CDO message that is opened over a mail-message stream, using
 * disclaimer rules whose footers are read from files in a test folder. SetUp gives a CMailMsg
 * object fixed content, wraps it in a CMailMsgStream and opens that through the CDO message's data
 * source, so the executor edits the same object the tests read back. Rule builds one footer rule
 * and Execute runs a list of rules in a fresh context. The tests check commit counts, footer text,
 * the rules recorded in the stats entry, log lines, and that From fields come out unchanged.
 */
#include "processor/CRulesExecutorCdo.h"

#include <gtest/gtest.h>

#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "processor/CMailMsgStream.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using TestSupport::FakeLogFile;
using TestSupport::FakeReplyTextTemplates;
using TestSupport::FakeServicesContainer;

class CRulesExecutorCdoTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_services->AddService(IID_ILogFile, m_log);
        // Both the interface and the concrete object are kept: m_object is how tests set and read
        // the raw content and the commit count.
        ASSERT_EQ(CMailMsg::CreateInstance(&m_message, &m_object), S_OK);
        m_object->SetContent(
            "From: Alice <alice@example.com>\r\nSubject: Hi\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nHello.\r\n");
        CComPtr<CMailMsgStream> stream;
        stream.Attach(CMailMsgStream::Create(m_message));
        ASSERT_EQ(CoCreateInstance(CLSID_Message, nullptr, CLSCTX_ALL, IID_IMessage, reinterpret_cast<void**>(&m_cdo)),
                  S_OK);
        ASSERT_EQ(m_cdo->get_DataSource(&m_dataSource), S_OK);
        // Opening the data source on the stream ties the CDO message to m_message, so saves made
        // through CDO land in m_object.
        ASSERT_EQ(m_dataSource->OpenObject(static_cast<IStream*>(stream.p), CComBSTR(u"IStream")), S_OK);
    }

    CRuleDescBasePtr Rule(const char* name, const char* footer)
    {
        CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
        rule->SetName(name);
        rule->SetOnlyWhenAbsent(0);
        rule->SetReplyPosition(1);
        // The footer text goes into a file named after the rule, and that file's path becomes the
        // rule's template.
        rule->SetTextTemplatePath(m_folder.Write(std::string(name) + ".txt", footer).c_str());
        return rule;
    }

    CRefCountPtr<CProcessorContext> Execute(const std::vector<CRuleDescBasePtr>& rules)
    {
        // A new context per run means the stats entry starts empty, so rulesApplied shows only
        // this run's rules.
        CRefCountPtr<CProcessorContext> context(new CProcessorContext(CComPtr<IServicesContainer>(m_services.p)));
        CRulesExecutorPtr executor(new CRulesExecutorCdo(rules, context, m_message, m_cdo, m_dataSource));
        executor->Execute();
        // An aborted run fails here rather than in each test.
        EXPECT_FALSE(executor->IsAborted());
        return context;
    }

    TestFolder m_folder;
    CComPtr<FakeLogFile> m_log{new FakeLogFile};
    CComPtr<FakeServicesContainer> m_services{new FakeServicesContainer};
    CComPtr<IMailMsgProperties> m_message;
    CMailMsg* m_object = nullptr;
    CComPtr<IMessage> m_cdo;
    CComPtr<IDataSource> m_dataSource;
};

TEST_F(CRulesExecutorCdoTest, EachRuleIsSavedAndNamedThenTheMessageOnceMore)
{
    // The reply text templates service must be present; the next test shows that without it the
    // rule fails.
    m_services->AddService(IID_IReplyTextTemplates, CComPtr<FakeReplyTextTemplates>(new FakeReplyTextTemplates));
    const auto context = Execute({Rule("A", "Footer A"), Rule("B", "Footer B")});
    EXPECT_EQ(context->GetStatsEntry().rulesApplied, CStringA("[A][B]"));
    // Two rules give three commits: one after each rule and one final save of the message.
    EXPECT_EQ(m_object->GetCommitCount(), 3);
    // The footers follow the body in rule order, each preceded by a blank line.
    EXPECT_NE(m_object->GetContent().find("Hello.\r\n\r\nFooter A\r\n\r\nFooter B\r\n"), std::string::npos);
    const std::vector<std::string> written = m_log->WrittenTexts();
    EXPECT_NE(std::find(written.begin(), written.end(), "--- Rule 'B' excecuted."), written.end());
}

TEST_F(CRulesExecutorCdoTest, ARuleThatFailsIsLoggedAndLeavesTheMessageUnsaved)
{
    // Without the reply-pattern service no footer inserter can be made.
    const std::string before = m_object->GetContent();
    const auto context = Execute({Rule("A", "Footer A")});
    EXPECT_TRUE(context->GetStatsEntry().rulesApplied.IsEmpty());
    // A failing rule commits nothing, so the content stays byte for byte as before.
    EXPECT_EQ(m_object->GetCommitCount(), 0);
    EXPECT_EQ(m_object->GetContent(), before);
    int errors = 0;
    for (const FakeLogFile::Line& line : m_log->AllLines()) {
        if (!line.error)
            continue;
        ++errors;
        EXPECT_EQ(line.text, "Failed to execute rule 'A'. Error: Fatal error. Reply text templates object not provided.");
    }
    // Exactly one error line is written for the failed rule, naming it and the reason.
    EXPECT_EQ(errors, 1);
}

}  // namespace

namespace {

TEST_F(CRulesExecutorCdoTest, AFromFieldInEightBitTextStaysAsItCame)
{
    m_services->AddService(IID_IReplyTextTemplates, CComPtr<FakeReplyTextTemplates>(new FakeReplyTextTemplates));
    // "Zoë Łódź" as raw UTF-8.
    const std::string from = "From: Zo\xC3\xAB \xC5\x81\xC3\xB3" "d\xC5\xBA <zoe@example.com>\r\n";
    m_object->SetContent(from + "Subject: Hi\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n");
    CComPtr<CMailMsgStream> stream;
    stream.Attach(CMailMsgStream::Create(m_message));
    // The content was replaced after SetUp had opened it, so the data source is opened again on a
    // new stream.
    ASSERT_EQ(m_dataSource->OpenObject(static_cast<IStream*>(stream.p), CComBSTR(u"IStream")), S_OK);
    Execute({Rule("A", "Footer A")});
    // The raw UTF-8 From line is compared as bytes after the footer is added.
    EXPECT_EQ(m_object->GetContent().substr(0, from.size()), from);
}

// The From field readers show is the first, whatever it holds: a second one
// with an at sign never takes its place, and the fields are compared as
// lines, nothing of them parsed or decoded again.
TEST_F(CRulesExecutorCdoTest, TheFirstFromFieldStaysAsItCameBesideASecondOne)
{
    m_services->AddService(IID_IReplyTextTemplates, CComPtr<FakeReplyTextTemplates>(new FakeReplyTextTemplates));
    // The first From has no address while the second carries one, and both lines must survive as
    // they came.
    const std::string from = "From: Anna Kowalska\r\nFrom: Eve <eve@evil.example>\r\n";
    m_object->SetContent(from + "Subject: Hi\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n");
    CComPtr<CMailMsgStream> stream;
    stream.Attach(CMailMsgStream::Create(m_message));
    ASSERT_EQ(m_dataSource->OpenObject(static_cast<IStream*>(stream.p), CComBSTR(u"IStream")), S_OK);
    const auto context = Execute({Rule("A", "Footer A")});
    EXPECT_EQ(context->GetStatsEntry().rulesApplied, CStringA("[A]"));
    EXPECT_EQ(m_object->GetContent().substr(0, from.size()), from);
    EXPECT_NE(m_object->GetContent().find("Footer A"), std::string::npos);
}

}  // namespace
