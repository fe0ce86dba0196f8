// The HTML body made of the plain-text body of a TNEF message that has no
// HTML or RTF body. Readers show an HTML body before the text, so the text
// goes into it: a body of the footer alone would hide the message.
//
// The HTML is as large as the text plus its markup, so a message the mail
// server took still fits once footed. It is written in the message's code
// page when that holds the text (8-bit text keeps its very bytes), else in
// UTF-8, which the caller then names in PR_INTERNET_CPID; a named code page
// is also declared in the document's head for readers that see only the
// HTML. Only what would read as markup is escaped: '<' before a letter, '/',
// '!' or '?', and '&' before a letter, a digit or '#'. C0 controls other
// than tab, CR and LF are left out.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

struct PlainTextHtml {
    CStringA bytes;
    // The code page of the bytes: the message's own (0 when it names none)
    // or UTF-8.
    UINT codePage = 0;
};

// `text` is the body's bytes up to its first zero character: UTF-16LE when
// `unicode`, else 8-bit text in `codePage` (0: the ANSI code page). 8-bit
// text in a code page that cannot be read raises Error::KvExceptionText, and
// so does HTML that would be longer than `limit` bytes (it is stopped a
// piece past it, never held whole).
PlainTextHtml MakePlainTextHtml(std::string_view text, bool unicode, UINT codePage, size_t limit);

// The charset name declared for a code page the HTML can be written in
// as it is; null for every other code page.
const char* HtmlCharsetOf(UINT codePage);
