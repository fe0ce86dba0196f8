// Reply markers: where the quoted part of a reply or forward begins.
#pragma once

#include <boost/regex.hpp>

#include <string_view>

#include "platform/win32/CStringT.h"

// Index (UTF-16 units) at which the first reply marker starts in `text`, -1
// when none does or the text is null or empty. `patterns` holds one regular
// expression per line (Perl syntax, matched ignoring case); it is compiled
// once per process for each text. Raises Error::KvExceptionText for an empty
// or invalid pattern text and for a search that gives up (the expression
// library's own limit, or more reads of the body than a fixed multiple of its
// length). A body is read once for the literals each line needs first, and
// only the lines it can match are searched for.
int FindEndOfReply(const char16_t* text, CStringW patterns);
// The same in `text` up to its first zero unit, if it has one.
int FindEndOfReply(std::u16string_view text, CStringW patterns);

// Index of the first match at or after `start`, -1 when there is none or the
// leftmost match is empty. A search that gives up is raised as
// Error::KvExceptionText. For boost::wregex and CachedWideRegex.
template <class Traits>
int FindFirstMatch(const boost::basic_regex<wchar_t, Traits>& expression, const char16_t* text, unsigned start);
// The same over the first `length` units of `text`.
template <class Traits>
int FindFirstMatch(const boost::basic_regex<wchar_t, Traits>& expression, const char16_t* text, size_t length,
                   unsigned start);
