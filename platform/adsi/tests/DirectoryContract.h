// The contract every directory backend keeps, run through the directory
// interfaces: once on the LDIF backend and once against slapd, both loaded
// from data/directory.ldif.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/adsi/AdsApi.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/com/ComPtr.h"

namespace Adsi {

struct ContractBackend {
    std::string name;
    // A backend on the test directory; without a reachable global catalog
    // when `globalCatalog` is false.
    std::function<std::shared_ptr<IDirectoryBackend>(bool globalCatalog)> make;
};

inline void PrintTo(const ContractBackend& backend, std::ostream* out)
{
    *out << backend.name;
}

// One column of a search row or one attribute of an object: its type and its
// values as text (strings UTF-8, octet strings raw, numbers in decimal).
struct ColumnData {
    ADSTYPE type = ADSTYPE_INVALID;
    std::vector<std::string> values;
};

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using RowData = std::map<std::string, ColumnData, NoCaseLess>;

ColumnData ReadValues(ADSTYPE type, const ADSVALUE* values, DWORD count);

// The search root of "LDAP:" or "GC:", as the directory query finds it.
HRESULT OpenSearchRoot(const char16_t* provider, CComPtr<IDirectorySearch>& search);

// Runs a search and reads every row; the HRESULT of the first failing call.
HRESULT RunSearch(IDirectorySearch* search, const std::string& filter, const std::vector<std::u16string>& names,
                  ADS_SCOPEENUM scope, std::vector<RowData>& rows, DWORD sizeLimit = 0);

// The entries of data/directory.ldif the tests talk about.
namespace TestDirectory {
inline const char* const kJohn = "CN=John Smith,OU=Sales,OU=Users,DC=corp,DC=example";
inline const char* const kJane = "CN=Smith\\, Jane,OU=Users,DC=corp,DC=example";
inline const char* const kPiotr = "CN=Piotr/Kowalski,OU=Users,DC=corp,DC=example";
inline const char* const kSalesTeam = "CN=Sales Team,OU=Groups,DC=corp,DC=example";
inline const char* const kMarketing = "CN=Marketing,OU=Groups,DC=corp,DC=example";
inline const char* const kStaff = "CN=Staff,OU=Groups,DC=corp,DC=example";
inline const char* const kDomainUsers = "CN=Domain Users,OU=Groups,DC=corp,DC=example";
inline const char* const kWorkstation = "CN=WS01,OU=Computers,DC=corp,DC=example";
inline const char* const kUsers = "OU=Users,DC=corp,DC=example";
inline const char* const kDomain = "corp.example";
// The SID of the domain's relative ID `rid`.
std::string Sid(uint32_t rid);
std::string File();
// The 42 attributes of the footer personalisation, which John has all of.
std::vector<std::u16string> PersonalisationAttributes();
}  // namespace TestDirectory

bool SameDn(const std::string& a, const std::string& b);

class DirectoryContract : public ::testing::TestWithParam<ContractBackend> {
protected:
    void SetUp() override { SetDirectoryBackendForTests(GetParam().make(true)); }
    void TearDown() override { SetDirectoryBackendForTests(nullptr); }
};

}  // namespace Adsi
