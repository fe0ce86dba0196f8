// A list of address patterns: "*" stands for any run of printable ASCII
// characters, every other character stands for itself (letters in any case).
#pragma once

#include "platform/win32/CStringT.h"
#include "rules/CStrVectorT.h"

class KvMemoryArchive;

// The addresses of a list as an administrator types it, wherever one is
// typed: separated by ';', ',' or line breaks, trimmed, empty ones left out.
CStrVector SplitAddressList(const CStringA& text);

class CAddressVector : public CStrVector {
public:
    CAddressVector() = default;
    // The patterns of a text, split as SplitAddressList splits it.
    explicit CAddressVector(const char* text);
    CAddressVector(const CAddressVector&) = default;
    CAddressVector& operator=(const CAddressVector&) = default;
    ~CAddressVector() override = default;

    // int 2, int count, one text per pattern.
    void Save(KvMemoryArchive& archive) const;
    // Also reads the older list form, in which a bare domain stood for all
    // of its addresses: such entries get a "*" in front.
    void Load(KvMemoryArchive& archive);

    // True when any pattern matches the whole address. A pattern that is no
    // valid expression raises Error::KvExceptionText.
    bool Match(const CStringW& address) const;
    bool MatchAny(const CStrVector& addresses) const;

    // The regular expression (Perl syntax, matched ignoring case) that a
    // pattern stands for.
    static CStringW ToRegex(const CStringW& pattern);
};

// The text with every run of "*" made one "*" (a run matches nothing more
// than one star does).
CStringA CollapseWildcards(const CStringA& text);
