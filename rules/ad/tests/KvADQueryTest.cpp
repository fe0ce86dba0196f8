// Directory reads over the LDIF directory, with failures injected into each
// step of the directory interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "platform/adsi/AdsError.h"
#include "platform/com/ComError.h"
#include "rules/ad/CPropertyNamesContainer.h"
#include "rules/ad/KvADQuery.h"
#include "rules/ad/tests/support/LdifDirectory.h"

using namespace AD;
using Adsi::AdsCall;

namespace {

// Keeps every trace line in order so a test can compare the whole sequence of steps.
class Recorder : public IADQueryTracer {
public:
    void Trace(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Matches a person that is a user and whose primary SMTP proxy address or mail equals the address.
const char16_t kJohnFilter[] =
    u"(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:john.smith@corp.example)"
    u"(mail=john.smith@corp.example)))";

class KvADQueryTest : public ::testing::Test {
protected:
    // Each test reads the attribute list and count once from the property names container. Search
    // passes them to the query together with the filter.
    KvADQueryTest() { CPropertyNamesContainer::GetInstance().GetAttributeArray(attributes, count); }

    KvADQueryResultsetPtr Search(const char16_t* filter, bool useGlobalCatalog = true)
    {
        return query.Search(attributes, count, filter, 2, useGlobalCatalog, &tracer);
    }

    LPCWSTR* attributes = nullptr;
    DWORD count = 0;
    KvADQuery query;
    Recorder tracer;
};

// The full trace of a successful global catalog search, in order, with the texts exactly as the
// query emits them.
const std::vector<std::string> kSearchSteps = {
    "Search in GlobalCatalog. Attempting to bind to an ADSI object...",
    "Attempting to create enumerator for ADSI object...",
    "Attempting to frees an enumerator...",
    "Attempting to set search preferences...",
    "Attempting to execute search...",
    "Attempting to get the first row of search result...",
    "Attempting to close handle to search result...",
};

}  // namespace

TEST_F(KvADQueryTest, SearchReadsTheFirstMatchThroughTheGlobalCatalog)
{
    AdTest::LdifDirectory directory;
    const KvADQueryResultsetPtr john = Search(kJohnFilter);
    EXPECT_TRUE(query.IsGlobalCatalogUsed());
    EXPECT_EQ(kSearchSteps, tracer.lines);
    EXPECT_EQ(u"John", john->GetValue("givenName")->ToString());
    EXPECT_EQ(u"Krak\u00f3w", john->GetValue("l")->ToString());
    EXPECT_EQ(u"22221111333344445555666677770000", john->GetValue("objectGUID")->ToString());
    EXPECT_EQ(u"CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example", john->GetValue("distinguishedName")->ToString());
    // Multiple values are joined with " ;". A value that itself contains ';' is kept whole.
    EXPECT_EQ(u"SMTP:john.smith@corp.example ;smtp:js@corp.example ;X400:c=PL;a= ;p=Corp;s=Smith",
              john->GetValue("proxyAddresses")->ToString());
    EXPECT_TRUE(john->GetValue("streetAddress"));

    // Only what was asked for; several matches give the first.
    const KvADQueryResultsetPtr shared =
        Search(u"(&(objectCategory=person)(proxyAddresses=smtp:shared@corp.example))", false);
    EXPECT_FALSE(query.IsGlobalCatalogUsed());
    EXPECT_EQ(u"Shared One", shared->GetValue("cn")->ToString());
    EXPECT_TRUE(shared->GetValue("primaryGroupID").IsNull());
}

TEST_F(KvADQueryTest, NoMatchIsAnEmptyRecord)
{
    AdTest::LdifDirectory directory;
    // Escaped '*' and escaped parentheses must match only as literal text, never as a wildcard or
    // extra filter syntax, so none of these filters finds anyone.
    for (const char16_t* filter : {u"(mail=nobody@corp.example)", u"(mail=\\2a)", u"(mail=a\\29\\28mail=\\2a)"}) {
        tracer.lines.clear();
        const KvADQueryResultsetPtr none = Search(filter);
        // No match still yields a non-null, empty record, and the trace shows the same steps as a
        // successful search.
        ASSERT_FALSE(none.IsNull());
        EXPECT_TRUE(none->IsEmpty());
        EXPECT_EQ(kSearchSteps, tracer.lines);
    }
}

TEST_F(KvADQueryTest, WithoutGlobalCatalogTheSearchFallsBackToLdap)
{
    // Passing false makes the global catalog bind fail. The trace then shows the failure and a
    // second bind to the LDAP server.
    AdTest::LdifDirectory directory(false);
    const KvADQueryResultsetPtr john = Search(kJohnFilter);
    EXPECT_FALSE(query.IsGlobalCatalogUsed());
    EXPECT_EQ(u"Smith", john->GetValue("sn")->ToString());
    ASSERT_GE(tracer.lines.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"Search in GlobalCatalog. Attempting to bind to an ADSI object...",
                                        "...failure.",
                                        "Search in LDAP server. Attempting to bind to an ADSI object..."}),
              std::vector<std::string>(tracer.lines.begin(), tracer.lines.begin() + 3));
}

// Each case forces one ADSI call to return the given HRESULT, then checks both the error text and
// where the trace ends.
TEST_F(KvADQueryTest, EachFailingStep)
{
    const HRESULT kFault = HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN);
    const std::string comText = std::string(" - ") + _com_error(kFault).ErrorMessage();
    struct Case {
        AdsCall call;
        HRESULT hr;
        std::vector<std::string> traceTail;
        const char* error;  // start of the error text; null: no error
    };
    const std::vector<Case> cases = {
        {AdsCall::BuildEnumerator, kFault,
         {"Attempting to create enumerator for ADSI object...", "...failure."}, "Failed to create enumerator."},
        {AdsCall::EnumeratorNext, kFault, {"Attempting to frees an enumerator..."},
         "Failed to fetch elements from AD query resultset. AD query: '(&(&(objectCategory=person)"},
        {AdsCall::EnumeratorNext, S_FALSE, {"Attempting to frees an enumerator..."},
         "Failed to get elements from AD query resultset. AD query: '(&(&(objectCategory=person)"},
        {AdsCall::FreeEnumerator, kFault, {"Attempting to frees an enumerator...", "...failed."}, nullptr},
        {AdsCall::SetSearchPreference, kFault, {"Attempting to set search preferences...", "...failure."}, ""},
        {AdsCall::ExecuteSearch, kFault, {"Attempting to execute search...", "...failure."}, ""},
        {AdsCall::GetFirstRow, kFault, {"Attempting to get the first row of search result...", "...failure."}, ""},
        {AdsCall::CloseSearchHandle, kFault, {"Attempting to close handle to search result...", "...failure."},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        AdTest::LdifDirectory directory;
        Adsi::SetFaultForTests(c.call, c.hr);
        tracer.lines.clear();
        std::string error;
        try {
            Search(kJohnFilter);
        } catch (const Error::KvException& e) {
            error = e.GetErrorText().GetString();
        }
        // A null error means no exception is expected. A non-empty one must appear somewhere in
        // the text. An empty one means the text must end with the COM message.
        if (!c.error) {
            EXPECT_EQ("", error);
        } else if (*c.error) {
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        } else {
            // A failed call of the search interface: "description - system message".
            ASSERT_GE(error.size(), comText.size());
            EXPECT_EQ(comText, error.substr(error.size() - comText.size()));
        }
        // The trace ends at the failing step (or after the free that failed).
        const size_t n = c.traceTail.size();
        // When the search throws, the trace must stop at the failing step. When nothing is thrown,
        // the search goes on, so the tail only has to appear somewhere in the trace.
        const bool endsThere = std::equal(c.traceTail.begin(), c.traceTail.end(), tracer.lines.end() - n);
        const bool holdsIt = std::search(tracer.lines.begin(), tracer.lines.end(), c.traceTail.begin(),
                                         c.traceTail.end()) != tracer.lines.end();
        EXPECT_TRUE(c.error ? endsThere : holdsIt);
    }
}

TEST_F(KvADQueryTest, ObjectByName)
{
    AdTest::LdifDirectory directory;
    // A read by distinguished name opens the object directly, which gives a two-step trace instead
    // of the search steps.
    const KvADQueryResultsetPtr john = query.GetObjectAttributes(
        u"CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example", attributes, count, true, &tracer);
    EXPECT_TRUE(query.IsGlobalCatalogUsed());
    EXPECT_EQ(u"Sales Manager", john->GetValue("title")->ToString());
    EXPECT_EQ((std::vector<std::string>{
                  "Search in GlobalCatalog. Trying to open object 'CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example'...",
                  "Attempting to get object attributes..."}),
              tracer.lines);

    // Only the letters and colon of the scheme are removed.
    tracer.lines.clear();
    const KvADQueryResultsetPtr again =
        query.GetObjectAttributes(u"LDAP://CN=Smith\\, Jane,OU=Sales,OU=Staff,DC=corp,DC=example", attributes, count,
                                  false, &tracer);
    EXPECT_FALSE(query.IsGlobalCatalogUsed());
    EXPECT_EQ(u"Jane", again->GetValue("givenName")->ToString());
    // The escaped comma belongs to the CN value Smith, Jane and does not split it into two parts.
    EXPECT_EQ("Search in LDAP server. Trying to open object '//CN=Smith\\, Jane,OU=Sales,OU=Staff,DC=corp,DC=example'...",
              tracer.lines.at(0));

    // An attribute without a kind here (a large integer) is left out.
    LPCWSTR two[] = {u"cn", u"accountExpires"};
    const KvADQueryResultsetPtr some = query.GetObjectAttributes(
        u"CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example", two, 2, true, nullptr);
    EXPECT_EQ(std::vector<CStringA>{"cn"}, some->GetAttributeNames());
}

TEST_F(KvADQueryTest, ObjectThatCannotBeOpened)
{
    AdTest::LdifDirectory directory;
    // The names are an absent object, a name holding filter syntax and a name with a domain
    // prefix. Each must fail to open.
    for (const char16_t* name : {u"CN=Nobody,DC=corp,DC=example", u"CN=x)(mail=*", u"evil.example/CN=John Smith"}) {
        try {
            query.GetObjectAttributes(name, attributes, count, true, nullptr);
            ADD_FAILURE() << "opened";
        } catch (const Error::KvExceptionCommon& e) {
            // With the directory's own words when it gave any.
            EXPECT_EQ(0, e.GetMessage().Find("Failed open the object.")) << e.GetMessage().str();
            // The code carried by the exception is a failing HRESULT, and the global catalog flag
            // stays false afterwards.
            EXPECT_TRUE(FAILED(e.GetCode()));
        }
        EXPECT_FALSE(query.IsGlobalCatalogUsed());
    }

    // When reading the attributes fails after the object opened, a KvExceptionText is thrown and
    // the last trace line is the failure.
    Adsi::SetFaultForTests(AdsCall::GetObjectAttributes, E_FAIL);
    tracer.lines.clear();
    EXPECT_THROW(query.GetObjectAttributes(u"CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example", attributes, count,
                                           true, &tracer),
                 Error::KvExceptionText);
    EXPECT_EQ("...failure.", tracer.lines.back());
}

TEST_F(KvADQueryTest, NoDirectoryAtAll)
{
    // No backend file: both namespaces fail to bind.
    Adsi::LdifBackendOptions options;
    options.file = KV_TEST_SOURCE_DIR "/data/no-such-directory.ldif";
    // Installs a backend that points at an absent file. The backend is reset at the end so later
    // tests do not see it.
    Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdifBackend>(options));
    try {
        Search(kJohnFilter);
        ADD_FAILURE() << "searched";
    } catch (const Error::KvExceptionCommon& e) {
        // The embedded directory is no server: the message names its file.
        EXPECT_EQ(CStringA("Failed to contact the directory. Directory file '" KV_TEST_SOURCE_DIR
                           "/data/no-such-directory.ldif': No such file or directory"),
                  e.GetMessage());
    }
    EXPECT_FALSE(query.IsGlobalCatalogUsed());
    Adsi::SetDirectoryBackendForTests(nullptr);
}
