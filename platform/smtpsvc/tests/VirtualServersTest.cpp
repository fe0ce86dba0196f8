/*
 * Checks that the list of virtual servers configured in the registry is read in order, and that
 * GetSmtpInstances matches that list against the named sources. Each test gets a fresh temporary
 * machine registry from its fixture. Before Configure runs, the value does not exist.
 */
#include <gtest/gtest.h>

#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/KvOrdzReg.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/smtpsvc/tests/support/TemporaryRegistryTest.h"

namespace {

class VirtualServersTest : public SmtpSvcTest::TemporaryRegistryTest {
protected:
    // Writes `list` as the string value that GetConfiguredVirtualServers reads, creating the
    // service key if needed. A failing ASSERT here only returns from this helper, but it still
    // fails the test.
    void Configure(const char* list)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, SmtpSvc::kSmtpSvcKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(SmtpSvc::kVirtualServersValue, list), ERROR_SUCCESS);
    }
};

TEST_F(VirtualServersTest, TheConfiguredListIsReadInOrderWithOneAsDefault)
{
    // The registry is still empty here, so the default list {1} is expected.
    EXPECT_EQ(SmtpSvc::GetConfiguredVirtualServers(), std::vector<int>{1});
    // Expected reading: commas, semicolons and spaces all separate entries. "x", 0 and -2 are
    // dropped, and the second 3 is dropped as a duplicate. That leaves 3, 1, 2 in their first-seen
    // order.
    Configure("3, 1;3 x 0 -2 2");
    EXPECT_EQ(SmtpSvc::GetConfiguredVirtualServers(), (std::vector<int>{3, 1, 2}));
    // A list with only separators counts as no list, so the default comes back.
    Configure(" , ");
    EXPECT_EQ(SmtpSvc::GetConfiguredVirtualServers(), std::vector<int>{1});
}

TEST_F(VirtualServersTest, GetSmtpInstancesChoosesConfiguredServersThatHaveASource)
{
    const char* names[] = {"smtpsvc 1", "smtpsvc 2", "smtpsvc 4", nullptr};
    // `count` goes in as the room in `numbers` and comes back as the number of entries filled.
    int numbers[100] = {};
    int count = 100;
    Configure("4 3 1");
    // Server 3 is configured but has no "smtpsvc 3" source, and 2 has a source but is not
    // configured. Only 4 and 1 remain, in configured order.
    GetSmtpInstances(names, numbers, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(numbers[0], 4);
    EXPECT_EQ(numbers[1], 1);

    // Never more than the caller has room for; nothing when nothing fits.
    count = 1;
    GetSmtpInstances(names, numbers, &count);
    EXPECT_EQ(count, 1);
    // With only server 3 configured, no source matches.
    Configure("3");
    count = 100;
    GetSmtpInstances(names, numbers, &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
