// Whether a plain-text footer is already in an RTF body. The body is reduced
// to its visible characters (font table cut out, Unicode and hexadecimal
// escapes decoded through the current font's code page, control words,
// braces, white space and the RTF-only runs of encapsulated HTML dropped);
// the footer loses its white space and its runs of two or more hyphens.
#pragma once

#include "base/CRefCountPtr.h"
#include "platform/win32/CStringT.h"
#include "processor/CRtfFontTable.h"

class CDisclaimerFinderRtf2 {
public:
    CDisclaimerFinderRtf2() = default;
    virtual ~CDisclaimerFinderRtf2() = default;

    // Case-sensitive substring search; any failure answers "not present".
    bool Find(const CStringW& footer, const CStringW& rtf);

    // Every run of white space and every run of two or more hyphens removed.
    static CStringW NormalizeFooter(const CStringW& text);
    // The visible characters; the RTF unchanged when it cannot be reduced.
    static CStringW RtfToText(const CStringW& rtf);

    // The escape steps look at a window of at most 20 characters from the
    // backslash at `position` and give the number of characters consumed
    // (0: the step does not apply), appending what they decode.
    static int ParseUnicodeChar(const CStringW& text, int position, CStringW& result);
    static int ParseHexChar(const CStringW& text, int position, const CRefCountPtr<CRtfFont>& font,
                            CStringW& result);
    static int ParseSingleByteChar(const CStringW& text, int position, const CRtfFont& font, CStringW& result);
    static int ParseDoubleByteChar(const CStringW& text, int position, const CRtfFont& font, CStringW& result);
    // "\f" and a number: gives the font number.
    static int ParseFontSwitch(const CStringW& text, int position, int32_t& number);
    // Drops control words (with their numeric parameter), braces, white space
    // and what stands between "\htmlrtf" and "\htmlrtf0".
    static CStringW StripRtf(CStringW text);
};
