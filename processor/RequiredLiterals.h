// What text a regular expression cannot match without: read from the
// expression's own text, so that a search can skip an expression whose
// literals a body does not hold and give exactly the same result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace RequiredLiterals {

// One of these strings occurs in every text the expression matches.
using AnyOf = std::vector<std::u16string>;

struct Alternative {
    // The alternative's own text, as it stands in the expression.
    std::u16string_view text;
    // Each entry holds for every match (none: the alternative may match any
    // text). The strings are as written; the search compares them folded.
    std::vector<AnyOf> required;
};

// The top-level alternatives of an expression in Perl syntax whose lines are
// alternatives too (a line feed stands for `|` outside groups and sets), in
// their order, with what each requires. Nothing when the expression uses
// syntax this reading does not follow (flags, quoting, back-references,
// named or conditional groups, escapes other than the common ones, braces
// that are not a repeat, a line feed inside a group or set, unbalanced
// parentheses): the caller then searches for the whole expression.
std::optional<std::vector<Alternative>> Read(std::u16string_view expression);

}  // namespace RequiredLiterals
