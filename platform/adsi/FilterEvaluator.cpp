/*
 * Decides whether a directory entry matches a parsed LdapFilter tree. Evaluate works with
 * three-valued logic: And, Or and Not combine their children's Truth values, and each leaf test
 * reads the entry's values through ValuesOf. A leaf compares each value by the Syntax that
 * AdsTypeOfAttribute gives its attribute. MatchesFilter accepts only True, so Undefined ends up as
 * no match.
 */
#include "platform/adsi/FilterEvaluator.h"

#include <optional>

#include "platform/adsi/AttributeTypes.h"
#include "platform/adsi/LdapDn.h"

namespace Adsi {
namespace {

// Undefined passes through And, Or and Not unchanged and becomes no match only in MatchesFilter,
// so Not of an undecidable test stays undecidable instead of turning True.
enum class Truth { False, True, Undefined };

enum class Syntax { Text, ExactText, Bytes, Integer, Name };

Syntax SyntaxOf(std::string_view attribute)
{
    // Any type not listed, including an attribute of unknown type, compares as folded Text.
    switch (AdsTypeOfAttribute(attribute)) {
    case ADSTYPE_OCTET_STRING:
        return Syntax::Bytes;
    case ADSTYPE_INTEGER:
    case ADSTYPE_LARGE_INTEGER:
        return Syntax::Integer;
    case ADSTYPE_DN_STRING:
        return Syntax::Name;
    case ADSTYPE_CASE_EXACT_STRING:
        return Syntax::ExactText;
    default:
        return Syntax::Text;
    }
}

// The comparable form of a value; Name values also match a short name such
// as "person" against the first RDN of "CN=Person,CN=Schema,...".
std::string Normal(Syntax syntax, std::string_view value)
{
    // Only Text and Name go through FoldAscii; ExactText and Bytes keep their bytes, so "Abc" and
    // "abc" differ for them.
    return syntax == Syntax::Text || syntax == Syntax::Name ? FoldAscii(value) : std::string(value);
}

Truth Equal(Syntax syntax, std::string_view stored, std::string_view asserted)
{
    switch (syntax) {
    case Syntax::Integer: {
        const auto a = ParseDirectoryInteger(stored);
        const auto b = ParseDirectoryInteger(asserted);
        // An asserted value that does not parse makes the test Undefined, while a stored one that
        // does not parse only gives False: stored "x" against "5" is False, stored "5" against "x"
        // is Undefined.
        if (!b)
            return Truth::Undefined;
        return a && *a == *b ? Truth::True : Truth::False;
    }
    case Syntax::Name: {
        if (EqualsNoCase(stored, asserted))
            return Truth::True;
        // After the plain EqualsNoCase check fails, a stored value that LdapDn cannot parse never
        // matches.
        const auto storedDn = LdapDn::Parse(stored);
        if (!storedDn)
            return Truth::False;
        // An asserted value without '=' is taken as a short name and compared with the stored
        // name's FirstValue.
        if (asserted.find('=') == std::string_view::npos)
            return EqualsNoCase(storedDn->FirstValue(), asserted) ? Truth::True : Truth::False;
        const auto assertedDn = LdapDn::Parse(asserted);
        // An asserted name that does not parse gives False, not Undefined.
        return assertedDn && *assertedDn == *storedDn ? Truth::True : Truth::False;
    }
    default:
        return Normal(syntax, stored) == Normal(syntax, asserted) ? Truth::True : Truth::False;
    }
}

// stored compared with asserted: <0, 0, >0; null when they do not order.
std::optional<int> Order(Syntax syntax, std::string_view stored, std::string_view asserted)
{
    if (syntax == Syntax::Integer) {
        const auto a = ParseDirectoryInteger(stored);
        const auto b = ParseDirectoryInteger(asserted);
        if (!a || !b)
            return std::nullopt;
        return *a < *b ? -1 : *a > *b ? 1 : 0;
    }
    // Names have no order, so >= and <= on them are always Undefined.
    if (syntax == Syntax::Name)
        return std::nullopt;
    const int c = Normal(syntax, stored).compare(Normal(syntax, asserted));
    // The byte comparison of the normal forms can give any sign; it is clamped to -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool MatchesSubstrings(Syntax syntax, std::string_view storedRaw, const LdapFilter& filter)
{
    const std::string stored = Normal(syntax, storedRaw);
    const std::string initial = Normal(syntax, filter.initial);
    const std::string final = Normal(syntax, filter.final);
    // Initial and final must not overlap: stored "abc" with initial "ab" and final "bc" needs 4
    // bytes and fails, although each part matches alone.
    if (stored.size() < initial.size() + final.size())
        return false;
    if (stored.compare(0, initial.size(), initial) != 0)
        return false;
    if (stored.compare(stored.size() - final.size(), final.size(), final) != 0)
        return false;
    size_t pos = initial.size();
    const size_t limit = stored.size() - final.size();
    // Each any part is found left to right after the previous one and must end before the final
    // part: stored "abxcd", initial "a", any {"x"}, final "d" gives pos 1, limit 4, "x" at 2
    // ending at 3, so it matches.
    for (const std::string& part : filter.any) {
        const std::string wanted = Normal(syntax, part);
        const size_t found = stored.find(wanted, pos);
        if (found == std::string::npos || found + wanted.size() > limit)
            return false;
        pos = found + wanted.size();
    }
    return true;
}

// The values a filter item tests: the entry's name stands in for
// distinguishedName.
const std::vector<std::string>* ValuesOf(const DirectoryEntry& entry, std::string_view attribute,
                                         std::vector<std::string>& scratch)
{
    // The entry's dn is copied into scratch, so the returned pointer stays valid only while the
    // caller's scratch lives.
    if (EqualsNoCase(attribute, "distinguishedName")) {
        scratch.assign(1, entry.dn);
        return &scratch;
    }
    const DirectoryAttribute* found = entry.Find(attribute);
    return found ? &found->values : nullptr;
}

std::string_view BaseName(std::string_view description)
{
    // Drops attribute options: "member;range=0-99" becomes "member"; a description without ';' is
    // kept whole.
    return description.substr(0, description.find(';'));
}

Truth Evaluate(const LdapFilter& filter, const DirectoryEntry& entry)
{
    using Kind = LdapFilter::Kind;
    switch (filter.kind) {
    case Kind::And: {
        // Any False decides at once; otherwise any Undefined wins; an And without children is
        // True.
        Truth result = Truth::True;
        for (const LdapFilter& child : filter.children) {
            const Truth t = Evaluate(child, entry);
            if (t == Truth::False)
                return Truth::False;
            if (t == Truth::Undefined)
                result = Truth::Undefined;
        }
        return result;
    }
    case Kind::Or: {
        // Mirrors And: any True decides, Undefined beats False, and an Or without children is
        // False.
        Truth result = Truth::False;
        for (const LdapFilter& child : filter.children) {
            const Truth t = Evaluate(child, entry);
            if (t == Truth::True)
                return Truth::True;
            if (t == Truth::Undefined)
                result = Truth::Undefined;
        }
        return result;
    }
    case Kind::Not: {
        // The single operand of Not is read from children.front().
        const Truth t = Evaluate(filter.children.front(), entry);
        return t == Truth::True ? Truth::False : t == Truth::False ? Truth::True : Truth::Undefined;
    }
    case Kind::Extensible:
        // No matching rules are implemented here.
        return Truth::Undefined;
    default:
        break;
    }

    const std::string_view attribute = BaseName(filter.attribute);
    std::vector<std::string> scratch;
    const std::vector<std::string>* values = ValuesOf(entry, attribute, scratch);
    // Present needs at least one value; an attribute that is absent makes every other test False
    // rather than Undefined.
    if (filter.kind == Kind::Present)
        return values && !values->empty() ? Truth::True : Truth::False;
    if (!values)
        return Truth::False;

    const Syntax syntax = SyntaxOf(attribute);
    Truth result = Truth::False;
    // An attribute with several values matches as soon as one value does; otherwise one Undefined
    // value outweighs the False ones.
    for (const std::string& value : *values) {
        Truth t = Truth::False;
        switch (filter.kind) {
        case Kind::Equality:
        // Approximate match is decided exactly as equality.
        case Kind::Approx:
            t = Equal(syntax, value, filter.value);
            break;
        case Kind::GreaterOrEqual:
        case Kind::LessOrEqual: {
            const std::optional<int> order = Order(syntax, value, filter.value);
            if (!order)
                t = Truth::Undefined;
            else
                t = (filter.kind == Kind::GreaterOrEqual ? *order >= 0 : *order <= 0) ? Truth::True : Truth::False;
            break;
        }
        case Kind::Substrings:
            // Integers have no substrings, so such a test is Undefined.
            if (syntax == Syntax::Integer)
                t = Truth::Undefined;
            else
                t = MatchesSubstrings(syntax, value, filter) ? Truth::True : Truth::False;
            break;
        default:
            t = Truth::Undefined;
        }
        if (t == Truth::True)
            return Truth::True;
        if (t == Truth::Undefined)
            result = Truth::Undefined;
    }
    return result;
}

}  // namespace

// Undefined and False both count as no match.
bool MatchesFilter(const LdapFilter& filter, const DirectoryEntry& entry)
{
    return Evaluate(filter, entry) == Truth::True;
}

}  // namespace Adsi
