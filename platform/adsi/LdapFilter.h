// Search filters in their text form (RFC 4515): parsed into a tree whose
// assertion values are the decoded bytes, so an escaped value can never
// change the filter's structure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Adsi {

struct LdapFilter {
    enum class Kind { And, Or, Not, Equality, Approx, GreaterOrEqual, LessOrEqual, Present, Substrings, Extensible };

    Kind kind = Kind::Present;
    std::vector<LdapFilter> children;  // And, Or (any number), Not (one)
    std::string attribute;             // empty only in an extensible match without one
    std::string value;                 // decoded assertion value
    // Substrings: the parts around the '*'s; an absent initial or final part
    // is empty.
    std::string initial;
    std::vector<std::string> any;
    std::string final;
    // Extensible match.
    std::string matchingRule;
    bool dnAttributes = false;
};

// Parses a filter; a filter without the outer parentheses ("cn=x") is taken
// as if it had them. On failure returns null and says why in `error`.
std::optional<LdapFilter> ParseLdapFilter(std::string_view text, std::string& error);

// Escapes bytes for use as an assertion value: '*', '(', ')', '\' and NUL
// become \2a, \28, \29, \5c and \00; other bytes stay.
std::string EscapeFilterValue(std::string_view bytes);

// Every byte as \xx: the form for binary values such as objectSid.
std::string EscapeFilterBytes(std::string_view bytes);

}  // namespace Adsi
