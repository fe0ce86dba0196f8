// KvSmtpSvc with the sink and the processing library against a directory
// server as an administrator sets one up: a private slapd configured as
// Debian's is (cn=config, administered over ldapi), the project's schema
// loaded into it as the README says, the sample directory added.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/adsi/tests/SlapdPorts.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Module.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::WriteFile;

const std::string kScripts = KV_SOURCE_DIR "/platform/adsi/tests";
const std::string kSchema = KV_SOURCE_DIR "/scripts/ldap/ordanza-schema.ldif";
const std::string kSampleDirectory = KV_SOURCE_DIR "/scripts/sample/Data/directory.ldif";
const std::string kSampleMessage = KV_SOURCE_DIR "/scripts/sample/message.eml";

// `command` through the shell, its output into `log`; whether it succeeded.
bool Shell(const std::string& command, const std::string& log)
{
    return std::system((command + " >'" + log + "' 2>&1").c_str()) == 0;
}

// The slapd of StartConfigSlapd.sh for the domain example.com, in a folder
// of its own; stopped at the end.
class ConfigSlapd {
public:
    ConfigSlapd()
    {
        char folder[] = "/tmp/kvslapd-XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        m_state = std::string(folder) + "/state";
        m_log = std::string(folder) + "/commands.log";
        EXPECT_TRUE(Shell("bash '" + kScripts + "/StartConfigSlapd.sh' '" + m_state + "' DC=example,DC=com", m_log))
            << ReadFile(m_log);
        m_ports = Adsi::ReadSlapdPorts(m_state);
    }
    ~ConfigSlapd()
    {
        Stop();
        fs::remove_all(fs::path(m_state).parent_path());
    }

    // The README's commands: a schema added by root, who manages the
    // configuration; data by the directory's own administrator, past the
    // entries that are there already (the password from a file, not asked).
    bool AddSchema(const std::string& ldif)
    {
        return Shell("ldapadd -Q -Y EXTERNAL -H '" + m_ports["LDAPI_URI"] + "' -f '" + ldif + "'", m_log);
    }
    bool Add(const std::string& ldif)
    {
        const std::string command = "ldapadd -x -D cn=admin,dc=example,dc=com -y '" + m_state + "/admin.secret' -c -H '" +
                                    m_ports["LDAPI_URI"] + "' -f '" + ldif + "'";
        Shell(command, m_log);
        // Done when every entry is there, made now or before.
        const std::string log = ReadFile(m_log);
        for (size_t at = log.find("ldap_add: "); at != std::string::npos; at = log.find("ldap_add: ", at + 1))
            if (log.compare(at, 29, "ldap_add: Already exists (68)") != 0)
                return false;
        return log.find("adding new entry") != std::string::npos;
    }
    std::string Output() const { return ReadFile(m_log); }
    void Stop() { Shell("bash '" + kScripts + "/StopSlapd.sh' '" + m_state + "'", m_log); }
    std::string LdapUri() { return "ldap://127.0.0.1:" + m_ports["LDAP_PORT"]; }
    std::string Folder() const { return fs::path(m_state).parent_path().string(); }

private:
    std::string m_state;
    std::string m_log;
    std::map<std::string, std::string> m_ports;
};

// A loopback port that takes connections into its backlog and never
// answers (a server that hangs) while `listening`; else one that refuses.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (listening)
            listen(m_socket, 8);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_uri = "ldap://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~LoopbackPort() { close(m_socket); }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    const std::string& Uri() const { return m_uri; }

private:
    int m_socket = -1;
    std::string m_uri;
};

class DirectoryServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_slapd.LdapUri().ends_with(":")) << m_slapd.Output();
        ASSERT_TRUE(m_slapd.AddSchema(kSchema)) << m_slapd.Output();
        ASSERT_TRUE(m_slapd.Add(kSampleDirectory)) << m_slapd.Output();
        // The installation's directory is the server.
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_installation.Path("registry.reg"));
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\Directory"), ERROR_SUCCESS);
        key.SetStringValue("Backend", "ldap");
        key.SetStringValue("LdapUri", m_slapd.LdapUri().c_str());
        key.SetStringValue("BaseDn", "DC=example,DC=com");
    }
    void TearDown() override
    {
        Platform::SetModuleFolderForTests("");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    }

    ConfigSlapd m_slapd;
    SinkTest::SampleInstallation m_installation;
};

// Anna, a user of the schema's class, is internal and gets her personal
// signature with her fields from the server.
TEST_F(DirectoryServerTest, AUserOfTheShippedSchemaIsFooted)
{
    const auto result = m_installation.DeliverSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos) << result.err;
    EXPECT_NE(delivered[0].find("Example Trading Ltd."), std::string::npos);
    EXPECT_EQ(result.err.find("footer processing"), std::string::npos) << result.err;
}

// A rule for a group whose membership cannot be checked is not passed over
// for the next rule: the message goes out as it came, and says why.
TEST_F(DirectoryServerTest, WithTheServerStoppedAGroupRulesMessageGoesOutUnchangedAndReported)
{
    const std::string groups = m_slapd.Folder() + "/groups.ldif";
    WriteFile(groups,
              "dn: OU=Groups,DC=example,DC=com\nobjectClass: organizationalUnit\nou: Groups\n\n"
              "dn: CN=Sales,OU=Groups,DC=example,DC=com\nobjectClass: group\nobjectCategory: group\ncn: Sales\n"
              "member: CN=Anna Kowalska,OU=Users,DC=example,DC=com\n");
    ASSERT_TRUE(m_slapd.Add(groups)) << m_slapd.Output();
    for (const char* name : {"Sales", "Company"}) {
        WriteFile(m_installation.Path(std::string("Templates/") + name + ".txt"), std::string(name) + " footer\r\n");
        WriteFile(m_installation.Path(std::string("Templates/") + name + ".htm"),
                  std::string("<html><body><p>") + name + " footer</p></body></html>");
    }
    Platform::SetModuleFolderForTests(m_installation.Folder());
    {
        CSettingsRules settings(KV_THIS_MODULE);
        CRuleDescContainer& rules = settings.GetRules();
        rules.clear();
        for (const char* name : {"Sales", "Company"}) {
            CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
            rule->SetName(name);
            rule->SetTextTemplatePath(CStringA(m_installation.Path(std::string("Templates/") + name + ".txt").c_str()));
            rule->SetHtmlTemplatePath(CStringA(m_installation.Path(std::string("Templates/") + name + ".htm").c_str()));
            rules.push_back(rule);
        }
        CUserFiltersCollection sales;
        sales.Add(CRefCountPtr<IUserFilter>(
            new CUserFilterAdGroup(AD::CADDistingushedName("LDAP://CN=Sales,OU=Groups,DC=example,DC=com"))));
        static_cast<CRuleDescDisclaimer&>(*rules[0]).SetAcceptedSenders(sales);
        ASSERT_TRUE(settings.Save());
    }

    auto result = m_installation.DeliverSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales footer"), std::string::npos) << result.err;
    EXPECT_EQ(delivered[0].find("Company footer"), std::string::npos);

    m_slapd.Stop();
    result = m_installation.DeliverSample();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0] == ReadFile(kSampleMessage)) << delivered[0];
    EXPECT_NE(result.err.find("processing failed; the message goes out unchanged"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Error checking selection conditions for rule 'Sales'"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(m_slapd.LdapUri()), std::string::npos) << result.err;
}

}  // namespace

namespace {

// "check" names each listed server it cannot use, also when a later one
// answers: a first server that hangs, or many that refuse.
TEST_F(DirectoryServerTest, CheckNamesEachServerThatCannotBeUsedBeforeOneThatAnswers)
{
    const LoopbackPort hung(true);
    std::vector<std::unique_ptr<LoopbackPort>> refusing;
    for (int i = 0; i < 20; ++i)
        refusing.push_back(std::make_unique<LoopbackPort>(false));
    std::vector<std::string> refusingUris;
    for (const auto& port : refusing)
        refusingUris.push_back(port->Uri());
    const struct {
        const char* name;
        std::vector<std::string> failing;
    } cases[] = {
        {"a first server that hangs", {hung.Uri()}},
        {"20 of 21 refusing", refusingUris},
    };
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\Directory"), ERROR_SUCCESS);
    key.SetDWORDValue("SearchTimeout", 1);
    key.SetDWORDValue("NetworkTimeout", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string list;
        for (const std::string& uri : c.failing)
            list += uri + " ";
        ASSERT_EQ(key.SetStringValue("LdapUri", (list + m_slapd.LdapUri()).c_str()), ERROR_SUCCESS);
        const auto result = m_installation.Run({"check"});
        EXPECT_EQ(result.exitCode, EX_CONFIG) << result.out << result.err;
        for (const std::string& uri : c.failing)
            EXPECT_NE(result.out.find("Problem: Directory server " + uri + " of LdapUri cannot be used: "),
                      std::string::npos)
                << uri << "\n" << result.out;
        EXPECT_NE(result.out.find(std::to_string(c.failing.size()) + (c.failing.size() == 1 ? " problem" : " problems") +
                                  " found."),
                  std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("; search root DC=example,DC=com"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Directory server " + m_slapd.LdapUri()), std::string::npos) << result.out;
    }
}

}  // namespace
