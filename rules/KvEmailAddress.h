// An e-mail address text (always trimmed) and its plain syntax check.
#pragma once

#include "platform/win32/CStringT.h"

class KvEmailAddress : public CStringA {
public:
    KvEmailAddress() = default;
    KvEmailAddress(const CStringA& text) : CStringA(text) { Trim(); }
    KvEmailAddress(const char* text) : CStringA(text) { Trim(); }
    KvEmailAddress& operator=(const char* text)
    {
        CStringA::operator=(text);
        Trim();
        return *this;
    }
    virtual ~KvEmailAddress() = default;

    // Not empty, none of the forbidden characters, exactly one '@' (not
    // first), and a last dot at least two characters after the '@' that is
    // not the last character.
    bool IsValid() const;
    // The text after the first '@'; empty without one.
    CStringA GetDomain() const;
};
