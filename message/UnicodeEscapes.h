// Escaping characters above the ASCII range for bodies whose character set
// cannot be trusted to hold them: HTML numeric references and RTF \u words.
#pragma once

#include "platform/win32/CStringT.h"

// Every character above 126 becomes "&#x%04X;" (upper-case hex, at least four
// digits). A surrogate pair becomes one reference to the combined code point,
// because references to surrogates are not valid HTML; a lone surrogate keeps
// its own reference.
CStringW EncodeHtmlCharRefs(const CStringW& text);

// Every UTF-16 unit above 126 becomes "\u%d?" with the unit's unsigned value
// (readers accept values above 32767 written unsigned).
CStringW EncodeRtfUnicode(const CStringW& text);
