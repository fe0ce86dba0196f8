/*
 * Tests the event log through the hook installed in SetUp, so events are collected in m_events and
 * nothing reaches syslog. TearDown restores syslog. The tests cover the captured fields, the
 * mapping of types to priorities, the joining of strings, the blanking of control characters, and
 * the refusal of bad handles and arguments.
 */
#include <syslog.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/eventlog/EventLog.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

namespace {

class EventLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetEventReportHookForTests([this](const Platform::ReportedEvent& e) { m_events.push_back(e); });
    }
    void TearDown() override { Platform::SetEventReportHookForTests(nullptr); }

    std::vector<Platform::ReportedEvent> m_events;
};

}  // namespace

TEST_F(EventLogTest, AReportIsCapturedWithEverythingItCarries)
{
    // The message expectation depends on this code page, which decides the UTF-8 bytes that the
    // non-ASCII byte in the string becomes.
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    HANDLE source = RegisterEventSourceA(nullptr, "Karvelo Ordanza");
    ASSERT_NE(nullptr, source);
    // The embedded and trailing "\r\n" check two things: that CR is dropped, and that the final
    // line break is cut.
    const char* strings[] = {"Some images cannot be read:\r\nC:\\x\\\xB3.png: Access is denied.\r\n"};
    const BYTE data[] = {1, 2};
    ASSERT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 1, 1000, nullptr, 1, 2, strings, data));
    ASSERT_TRUE(DeregisterEventSource(source));

    ASSERT_EQ(1u, m_events.size());
    const Platform::ReportedEvent& e = m_events[0];
    EXPECT_EQ("Karvelo Ordanza", e.source);
    EXPECT_EQ("Karvelo-Ordanza", e.ident);  // log readers end an identity at a blank
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, e.type);
    EXPECT_EQ(1, e.category);
    EXPECT_EQ(1000u, e.eventId);
    ASSERT_EQ(1u, e.strings.size());
    EXPECT_EQ(strings[0], e.strings[0]);
    // Raw data reaches the captured event even though syslog never receives it.
    EXPECT_EQ((std::vector<BYTE>{1, 2}), e.data);
    EXPECT_EQ(LOG_WARNING, e.priority);
    // UTF-8, CR dropped, no trailing line break.
    EXPECT_EQ("Some images cannot be read:\nC:\\x\\\xC5\x82.png: Access is denied.", e.message);
}

TEST_F(EventLogTest, TypesMapToSyslogPrioritiesAndStringsJoin)
{
    // An empty server name is accepted as the local machine.
    HANDLE source = RegisterEventSourceA("", "src");
    ASSERT_NE(nullptr, source);
    // The null entry adds an empty line, and \x01 becomes a blank, which gives "one\n\nt wo".
    const char* strings[] = {"one", nullptr, "t\x01wo"};
    struct Case {
        WORD type;
        int priority;
    } cases[] = {{EVENTLOG_ERROR_TYPE, LOG_ERR}, {EVENTLOG_WARNING_TYPE, LOG_WARNING},
                 {EVENTLOG_INFORMATION_TYPE, LOG_INFO}, {EVENTLOG_SUCCESS, LOG_INFO}};
    for (const Case& c : cases)
        ASSERT_TRUE(ReportEventA(source, c.type, 0, 1, nullptr, 3, 0, strings, nullptr));
    ASSERT_EQ(4u, m_events.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(cases[i].priority, m_events[i].priority);
    EXPECT_EQ("one\n\nt wo", m_events[0].message);
    DeregisterEventSource(source);
}

// A byte the ANSI code page leaves undefined stands for the C1 control of
// its value (0x90 is DCS), which reaches the log as blank as a C0 one.
TEST_F(EventLogTest, ControlsOfEitherKindBecomeBlanks)
{
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    HANDLE source = RegisterEventSourceA(nullptr, "src");
    ASSERT_NE(nullptr, source);
    // The literal is split after "\x90" so that the hex escape stops there and does not swallow
    // the 'c'. ESC becomes a blank, and so do 0x90 and 0x81, which convert to C1 controls.
    const char* strings[] = {"a\x1b[2Jb\x90" "c\x81\x9a"};
    ASSERT_TRUE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr));
    ASSERT_EQ(1u, m_events.size());
    EXPECT_EQ("a [2Jb c \xC5\xA1", m_events[0].message);  // 0x9A is a letter here
    DeregisterEventSource(source);
}

TEST_F(EventLogTest, BadHandlesAndArgumentsAreRefused)
{
    EXPECT_EQ(nullptr, RegisterEventSourceA("otherhost", "src"));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
    EXPECT_EQ(nullptr, RegisterEventSourceA(nullptr, ""));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

    HANDLE source = RegisterEventSourceA(nullptr, "src");
    ASSERT_NE(nullptr, source);
    // numStrings is 1 but strings is null, so the call is refused before the handle is looked at.
    EXPECT_FALSE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    ASSERT_TRUE(DeregisterEventSource(source));

    const char* strings[] = {"x"};
    int notASource = 0;
    // The three handles are a deregistered one, a pointer to an int and null. All are refused by
    // the set lookup, and none is dereferenced.
    for (HANDLE bad : {source, static_cast<HANDLE>(&notASource), static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(ReportEventA(bad, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr));
        EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    }
    EXPECT_FALSE(DeregisterEventSource(source));
    // No refused call reaches the hook.
    EXPECT_TRUE(m_events.empty());
}
