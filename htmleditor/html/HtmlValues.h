// Value conversions the wrappers share: colours, sizes, and the DOM's rules
// for numbers kept in attributes.
#pragma once

#include <optional>

#include <QString>

#include "htmleditor/html/HtmlSize.h"

namespace Html::Values {

// Colours are 0xRRGGBB, -1 for none.
// "rgb(r,g,b)" (numbers cut to 8 bits; one that does not fit an int reads
// as no number), else up to six hex digits after any leading '#'.
int ParseStyleColor(const CStringA& text);
// Up to six hex digits after any leading '#'; -1 when none.
int ParseHexColor(const CStringA& text);
// "#rrggbb".
CStringA FormatColor(int color);
// A colour attribute as the engine reports it: colour keywords ("red",
// "beige") become "#rrggbb", anything else stays as it is.
QString LegacyColor(const QString& attribute);

// A size read from a style or attribute: every '%' removed makes it a
// percentage; otherwise every "px" is removed when `stripPx` is set.
CHtmlSize ParseSize(CStringA text, bool stripPx);
// The text written for a size: empty when its leading number is 0 or
// missing, with '%' appended for a percentage.
CStringA SizeText(const CHtmlSize& size);

// The DOM's rules for parsing a non-negative integer attribute; nullopt
// when absent or not a number.
std::optional<long long> NonNegativeInteger(const std::optional<QString>& attribute);
// The number at the start of the text as scanf's "%d" reads it, or
// `fallback` when none can be read or it does not fit an int.
int ScanInt(const char* text, int fallback);

}  // namespace Html::Values
