// Evaluates a parsed search filter against an entry the way a directory does:
// each attribute compares by its syntax (strings A-Z folded, octet strings
// byte by byte, integers as numbers, names as parsed names), and a test that
// cannot be decided counts as no match.
#pragma once

#include "platform/adsi/DirectoryEntry.h"
#include "platform/adsi/LdapFilter.h"

namespace Adsi {

bool MatchesFilter(const LdapFilter& filter, const DirectoryEntry& entry);

}  // namespace Adsi
