/*
 * Gives the layer a fixed schema. A sorted table maps an attribute name, folded A-Z, to its
 * ADSTYPE by binary search, and a table of alias pairs lets two spellings count as one attribute.
 * Names missing from the type table are treated as case-ignore strings. The file also parses
 * INTEGER text and names the two attributes made up from an entry's name.
 */
#include "platform/adsi/AttributeTypes.h"

#include <algorithm>
#include <charconv>
#include <array>

#include "platform/adsi/LdapDn.h"

namespace Adsi {
namespace {

// One row of kTypes: the folded name and the syntax its values are returned with.
struct TypedName {
    std::string_view name;
    ADSTYPE type;
};

// Sorted by the A-Z folded name.
constexpr TypedName kTypes[] = {
    {"accountexpires", ADSTYPE_LARGE_INTEGER},
    {"admincount", ADSTYPE_INTEGER},
    {"altrecipient", ADSTYPE_DN_STRING},
    {"badpasswordtime", ADSTYPE_LARGE_INTEGER},
    {"badpwdcount", ADSTYPE_INTEGER},
    {"codepage", ADSTYPE_INTEGER},
    {"countrycode", ADSTYPE_INTEGER},
    {"createtimestamp", ADSTYPE_UTC_TIME},
    {"directreports", ADSTYPE_DN_STRING},
    {"distinguishedname", ADSTYPE_DN_STRING},
    {"gidnumber", ADSTYPE_INTEGER},
    {"grouptype", ADSTYPE_INTEGER},
    {"homemdb", ADSTYPE_DN_STRING},
    {"instancetype", ADSTYPE_INTEGER},
    {"iscriticalsystemobject", ADSTYPE_BOOLEAN},
    {"isdeleted", ADSTYPE_BOOLEAN},
    {"jpegphoto", ADSTYPE_OCTET_STRING},
    {"lastlogoff", ADSTYPE_LARGE_INTEGER},
    {"lastlogon", ADSTYPE_LARGE_INTEGER},
    {"lastlogontimestamp", ADSTYPE_LARGE_INTEGER},
    {"lockouttime", ADSTYPE_LARGE_INTEGER},
    {"logoncount", ADSTYPE_INTEGER},
    {"logonhours", ADSTYPE_OCTET_STRING},
    {"managedby", ADSTYPE_DN_STRING},
    {"managedobjects", ADSTYPE_DN_STRING},
    {"manager", ADSTYPE_DN_STRING},
    {"member", ADSTYPE_DN_STRING},
    {"memberof", ADSTYPE_DN_STRING},
    {"modifytimestamp", ADSTYPE_UTC_TIME},
    {"ms-ds-consistencyguid", ADSTYPE_OCTET_STRING},
    {"msexchhidefromaddresslists", ADSTYPE_BOOLEAN},
    {"msexchmailboxguid", ADSTYPE_OCTET_STRING},
    {"msexchmasteraccountsid", ADSTYPE_OCTET_STRING},
    {"msexchrecipienttypedetails", ADSTYPE_LARGE_INTEGER},
    {"objectcategory", ADSTYPE_DN_STRING},
    {"objectguid", ADSTYPE_OCTET_STRING},
    {"objectsid", ADSTYPE_OCTET_STRING},
    {"owner", ADSTYPE_DN_STRING},
    {"primarygroupid", ADSTYPE_INTEGER},
    {"pwdlastset", ADSTYPE_LARGE_INTEGER},
    {"samaccounttype", ADSTYPE_INTEGER},
    {"secretary", ADSTYPE_DN_STRING},
    {"seealso", ADSTYPE_DN_STRING},
    {"showinadvancedviewonly", ADSTYPE_BOOLEAN},
    {"sidhistory", ADSTYPE_OCTET_STRING},
    {"systemflags", ADSTYPE_INTEGER},
    {"thumbnailphoto", ADSTYPE_OCTET_STRING},
    {"tokengroups", ADSTYPE_OCTET_STRING},
    {"uidnumber", ADSTYPE_INTEGER},
    {"useraccountcontrol", ADSTYPE_INTEGER},
    {"usercertificate", ADSTYPE_OCTET_STRING},
    {"usnchanged", ADSTYPE_LARGE_INTEGER},
    {"usncreated", ADSTYPE_LARGE_INTEGER},
    {"whenchanged", ADSTYPE_UTC_TIME},
    {"whencreated", ADSTYPE_UTC_TIME},
};

// Runs at compile time, so a row added out of order fails the build instead of making lookups
// miss. The order is by byte: '-' sorts before letters, so "ms-ds-consistencyguid" comes before
// the "msexch" rows.
constexpr bool IsSorted()
{
    for (size_t i = 1; i < std::size(kTypes); ++i)
        if (!(kTypes[i - 1].name < kTypes[i].name))
            return false;
    return true;
}
static_assert(IsSorted(), "the lookup needs a sorted table");

// Names one attribute goes by (folded); the first is what this system asks for.
constexpr std::array<std::array<std::string_view, 2>, 13> kAliases = {{
    {"streetaddress", "street"},
    {"l", "localityname"},
    {"st", "stateorprovincename"},
    {"sn", "surname"},
    {"cn", "commonname"},
    {"givenname", "gn"},
    {"mail", "rfc822mailbox"},
    {"homephone", "hometelephonenumber"},
    {"mobile", "mobiletelephonenumber"},
    {"pager", "pagertelephonenumber"},
    {"co", "friendlycountryname"},
    {"facsimiletelephonenumber", "fax"},
    {"uid", "userid"},
}};

}  // namespace

ADSTYPE AdsTypeOfAttribute(std::string_view name)
{
    const std::string folded = FoldAscii(name);
    // Finds the first row not below the folded name, and only an exact match counts. "objectSid"
    // folds to "objectsid", hits its row and gives ADSTYPE_OCTET_STRING. "telephoneNumber" lands
    // between two rows and falls back to a case-ignore string.
    const auto it = std::lower_bound(std::begin(kTypes), std::end(kTypes), folded,
                                     [](const TypedName& e, const std::string& n) { return e.name < n; });
    return it != std::end(kTypes) && it->name == folded ? it->type : ADSTYPE_CASE_IGNORE_STRING;
}

bool IsSameAttribute(std::string_view a, std::string_view b)
{
    // Equal names need no folding and no walk through the table.
    if (EqualsNoCase(a, b))
        return true;
    const std::string fa = FoldAscii(a);
    const std::string fb = FoldAscii(b);
    // Each pair is tried in both orders. "Street" and "streetAddress" fold to "street" and
    // "streetaddress", which match the first pair reversed.
    for (const auto& names : kAliases)
        if ((names[0] == fa && names[1] == fb) || (names[1] == fa && names[0] == fb))
            return true;
    return false;
}

std::optional<int64_t> ParseDirectoryInteger(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes an optional '-' but no '+' and no blanks. "42" gives 42, while "42 ", "+42"
    // and a value beyond the int64_t range all give null; the last fails through a non-zero ec.
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

bool IsSynthesizedAttribute(std::string_view name)
{
    return EqualsNoCase(name, "distinguishedName") || EqualsNoCase(name, "ADsPath");
}

}  // namespace Adsi
