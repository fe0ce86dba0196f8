/*
 * Holds the character table the picker offers, in display order rather than strict code order. It
 * is built once, on first call, as a function-local static, and it stays alive for the program's
 * lifetime, so the returned reference never dangles.
 */
#include "htmleditor/support/SpecialCharacterTable.h"

namespace SpecialCharacters {

// Each entry pairs a name without its closing ';' with a code point. DlgCharacterPicker appends
// the ';' and formats the decimal and hexadecimal fields from the code.
const std::vector<Entry>& Table()
{
    // Latin-1 in code order with the euro sign after the inverted
    // exclamation mark and the Polish letters among the Latin ones; then
    // Greek, punctuation, arrows, mathematical signs and the card suits.
    static const std::vector<Entry> table{
        {u"&nbsp", 0x00A0}, {u"&iexcl", 0x00A1}, {u"&euro", 0x20AC}, {u"&cent", 0x00A2},
        {u"&pound", 0x00A3}, {u"&curren", 0x00A4}, {u"&yen", 0x00A5}, {u"&brvbar", 0x00A6},
        {u"&sect", 0x00A7}, {u"&uml", 0x00A8}, {u"&copy", 0x00A9}, {u"&ordf", 0x00AA},
        {u"&laquo", 0x00AB}, {u"&not", 0x00AC}, {u"&shy", 0x00AD}, {u"&reg", 0x00AE},
        {u"&macr", 0x00AF}, {u"&deg", 0x00B0}, {u"&plusmn", 0x00B1}, {u"&sup2", 0x00B2},
        {u"&sup3", 0x00B3}, {u"&acute", 0x00B4}, {u"&micro", 0x00B5}, {u"&para", 0x00B6},
        {u"&middot", 0x00B7}, {u"&cedil", 0x00B8}, {u"&sup1", 0x00B9}, {u"&ordm", 0x00BA},
        {u"&raquo", 0x00BB}, {u"&frac14", 0x00BC}, {u"&frac12", 0x00BD}, {u"&frac34", 0x00BE},
        {u"&iquest", 0x00BF}, {u"&#260", 0x0104}, {u"&Agrave", 0x00C0}, {u"&Aacute", 0x00C1},
        {u"&Acirc", 0x00C2}, {u"&Atilde", 0x00C3}, {u"&Auml", 0x00C4}, {u"&Aring", 0x00C5},
        {u"&AElig", 0x00C6}, {u"&#262", 0x0106}, {u"&Ccedil", 0x00C7}, {u"&#280", 0x0118},
        {u"&Egrave", 0x00C8}, {u"&Eacute", 0x00C9}, {u"&Ecirc", 0x00CA}, {u"&Euml", 0x00CB},
        {u"&Igrave", 0x00CC}, {u"&Iacute", 0x00CD}, {u"&Icirc", 0x00CE}, {u"&Iuml", 0x00CF},
        {u"&ETH", 0x00D0}, {u"&#323", 0x0143}, {u"&Ntilde", 0x00D1}, {u"&#321", 0x0141},
        {u"&Ograve", 0x00D2}, {u"&Oacute", 0x00D3}, {u"&Ocirc", 0x00D4}, {u"&Otilde", 0x00D5},
        {u"&Ouml", 0x00D6}, {u"&times", 0x00D7}, {u"&Oslash", 0x00D8}, {u"&#346", 0x015A},
        {u"&Ugrave", 0x00D9}, {u"&Uacute", 0x00DA}, {u"&Ucirc", 0x00DB}, {u"&Uuml", 0x00DC},
        {u"&Yacute", 0x00DD}, {u"&#377", 0x0179}, {u"&#379", 0x017B}, {u"&THORN", 0x00DE},
        {u"&szlig", 0x00DF}, {u"&#261", 0x0105}, {u"&agrave", 0x00E0}, {u"&aacute", 0x00E1},
        {u"&acirc", 0x00E2}, {u"&atilde", 0x00E3}, {u"&auml", 0x00E4}, {u"&aring", 0x00E5},
        {u"&aelig", 0x00E6}, {u"&#263", 0x0107}, {u"&ccedil", 0x00E7}, {u"&#281", 0x0119},
        {u"&egrave", 0x00E8}, {u"&eacute", 0x00E9}, {u"&ecirc", 0x00EA}, {u"&euml", 0x00EB},
        {u"&igrave", 0x00EC}, {u"&iacute", 0x00ED}, {u"&icirc", 0x00EE}, {u"&iuml", 0x00EF},
        {u"&eth", 0x00F0}, {u"&#322", 0x0142}, {u"&#324", 0x0144}, {u"&ntilde", 0x00F1},
        {u"&ograve", 0x00F2}, {u"&oacute", 0x00F3}, {u"&ocirc", 0x00F4}, {u"&otilde", 0x00F5},
        {u"&ouml", 0x00F6}, {u"&divide", 0x00F7}, {u"&oslash", 0x00F8}, {u"&#347", 0x015B},
        {u"&ugrave", 0x00F9}, {u"&uacute", 0x00FA}, {u"&ucirc", 0x00FB}, {u"&uuml", 0x00FC},
        {u"&yacute", 0x00FD}, {u"&#378", 0x017A}, {u"&#380", 0x017C}, {u"&thorn", 0x00FE},
        {u"&yuml", 0x00FF}, {u"&fnof", 0x0192}, {u"&Alpha", 0x0391}, {u"&Beta", 0x0392},
        {u"&Gamma", 0x0393}, {u"&Delta", 0x0394}, {u"&Epsilon", 0x0395}, {u"&Zeta", 0x0396},
        {u"&Eta", 0x0397}, {u"&Theta", 0x0398}, {u"&Iota", 0x0399}, {u"&Kappa", 0x039A},
        {u"&Lambda", 0x039B}, {u"&Mu", 0x039C}, {u"&Nu", 0x039D}, {u"&Xi", 0x039E},
        {u"&Omicron", 0x039F}, {u"&Pi", 0x03A0}, {u"&Rho", 0x03A1}, {u"&Sigma", 0x03A3},
        {u"&Tau", 0x03A4}, {u"&Upsilon", 0x03A5}, {u"&Phi", 0x03A6}, {u"&Chi", 0x03A7},
        {u"&Psi", 0x03A8}, {u"&Omega", 0x03A9}, {u"&alpha", 0x03B1}, {u"&beta", 0x03B2},
        {u"&gamma", 0x03B3}, {u"&delta", 0x03B4}, {u"&epsilon", 0x03B5}, {u"&zeta", 0x03B6},
        {u"&eta", 0x03B7}, {u"&theta", 0x03B8}, {u"&iota", 0x03B9}, {u"&kappa", 0x03BA},
        {u"&lambda", 0x03BB}, {u"&mu", 0x03BC}, {u"&nu", 0x03BD}, {u"&xi", 0x03BE},
        {u"&omicron", 0x03BF}, {u"&pi", 0x03C0}, {u"&rho", 0x03C1}, {u"&sigmaf", 0x03C2},
        {u"&sigma", 0x03C3}, {u"&tau", 0x03C4}, {u"&upsilon", 0x03C5}, {u"&phi", 0x03C6},
        {u"&chi", 0x03C7}, {u"&psi", 0x03C8}, {u"&omega", 0x03C9}, {u"&ndash", 0x2013},
        {u"&mdash", 0x2014}, {u"&lsquo", 0x2018}, {u"&rsquo", 0x2019}, {u"&bull", 0x2022},
        {u"&hellip", 0x2026}, {u"&prime", 0x2032}, {u"&Prime", 0x2033}, {u"&oline", 0x203E},
        {u"&frasl", 0x2044}, {u"&trade", 0x2122}, {u"&larr", 0x2190}, {u"&uarr", 0x2191},
        {u"&rarr", 0x2192}, {u"&darr", 0x2193}, {u"&harr", 0x2194}, {u"&part", 0x2202},
        {u"&prod", 0x220F}, {u"&sum", 0x2211}, {u"&minus", 0x2212}, {u"&infin", 0x221E},
        {u"&cap", 0x2229}, {u"&int", 0x222B}, {u"&asymp", 0x2248}, {u"&ne", 0x2260},
        {u"&equiv", 0x2261}, {u"&le", 0x2264}, {u"&ge", 0x2265}, {u"&loz", 0x25CA},
        {u"&spades", 0x2660}, {u"&clubs", 0x2663}, {u"&hearts", 0x2665}, {u"&diams", 0x2666},
    };
    // Later calls return the same vector without rebuilding it.
    return table;
}

}  // namespace SpecialCharacters
