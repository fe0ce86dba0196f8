// Whether an HTML footer is already in an HTML body: both are reduced to
// their visible characters (no tags, entities decoded, no white space) and
// the footer's are looked for in the body's. A footer without visible text
// (a picture only) is compared as lower-cased raw HTML.
#pragma once

#include "platform/win32/CStringT.h"

class CDisclaimerFinderHtml2 {
public:
    CDisclaimerFinderHtml2() = default;
    virtual ~CDisclaimerFinderHtml2() = default;

    // Case-sensitive. A zero character ends the part of either text that
    // takes part, so an entity that decodes to 0 (such as "&AMP;") hides
    // everything after it.
    bool Find(const CStringW& footer, const CStringW& body);

    // The visible characters: tags and their attributes dropped, comments
    // ending at their first ">", entities decoded, white space dropped. A
    // decoded entity is kept as it is, white space or not.
    static CStringW HtmlToText(const CStringW& html);
};
