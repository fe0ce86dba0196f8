/*
 * Maps a MIME charset name to its Windows code page number through a table built from the constant
 * list below. The constructor copies each name and number pair into a std::map whose order ignores
 * case. GetCodePage lowers a copy of the name, looks it up, and returns 0 when nothing matches.
 * The map is filled only in the constructor. After that, each lookup only reads it, through a
 * const member.
 */
#include "message/CCodePageConverter.h"

namespace {

// One row of the list: a lowercase charset name and its code page.
struct CharsetEntry {
    const char16_t* name;
    UINT codePage;
};

// The charset names of the Windows list of code-page identifiers, lower case.
constexpr CharsetEntry kCharsets[] = {
    {u"ibm037", 37}, {u"ibm437", 437}, {u"ibm500", 500}, {u"asmo-708", 708}, {u"dos-720", 720},
    {u"ibm737", 737}, {u"ibm775", 775}, {u"ibm850", 850}, {u"ibm852", 852}, {u"ibm855", 855}, {u"ibm857", 857},
    {u"ibm00858", 858}, {u"ibm860", 860}, {u"ibm861", 861}, {u"dos-862", 862}, {u"ibm863", 863},
    {u"ibm864", 864}, {u"ibm865", 865}, {u"cp866", 866}, {u"ibm869", 869}, {u"ibm870", 870},
    {u"windows-874", 874}, {u"cp875", 875}, {u"shift_jis", 932}, {u"gb2312", 936}, {u"ks_c_5601-1987", 949},
    {u"big5", 950}, {u"ibm1026", 1026}, {u"ibm01047", 1047}, {u"ibm01140", 1140}, {u"ibm01141", 1141},
    {u"ibm01142", 1142}, {u"ibm01143", 1143}, {u"ibm01144", 1144}, {u"ibm01145", 1145}, {u"ibm01146", 1146},
    {u"ibm01147", 1147}, {u"ibm01148", 1148}, {u"ibm01149", 1149}, {u"utf-16", 1200}, {u"unicodefffe", 1201},
    {u"windows-1250", 1250}, {u"windows-1251", 1251}, {u"windows-1252", 1252}, {u"windows-1253", 1253},
    {u"windows-1254", 1254}, {u"windows-1255", 1255}, {u"windows-1256", 1256}, {u"windows-1257", 1257},
    {u"windows-1258", 1258}, {u"johab", 1361}, {u"macintosh", 10000}, {u"x-mac-japanese", 10001},
    {u"x-mac-chinesetrad", 10002}, {u"x-mac-korean", 10003}, {u"x-mac-arabic", 10004}, {u"x-mac-hebrew", 10005},
    {u"x-mac-greek", 10006}, {u"x-mac-cyrillic", 10007}, {u"x-mac-chinesesimp", 10008},
    {u"x-mac-romanian", 10010}, {u"x-mac-ukrainian", 10017}, {u"x-mac-thai", 10021}, {u"x-mac-ce", 10029},
    {u"x-mac-icelandic", 10079}, {u"x-mac-turkish", 10081}, {u"x-mac-croatian", 10082}, {u"utf-32", 12000},
    {u"utf-32be", 12001}, {u"x-chinese_cns", 20000}, {u"x-cp20001", 20001}, {u"x_chinese-eten", 20002},
    {u"x-cp20003", 20003}, {u"x-cp20004", 20004}, {u"x-cp20005", 20005}, {u"x-ia5", 20105},
    {u"x-ia5-german", 20106}, {u"x-ia5-swedish", 20107}, {u"x-ia5-norwegian", 20108}, {u"us-ascii", 20127},
    {u"x-cp20261", 20261}, {u"x-cp20269", 20269}, {u"ibm273", 20273}, {u"ibm277", 20277}, {u"ibm278", 20278},
    {u"ibm280", 20280}, {u"ibm284", 20284}, {u"ibm285", 20285}, {u"ibm290", 20290}, {u"ibm297", 20297},
    {u"ibm420", 20420}, {u"ibm423", 20423}, {u"ibm424", 20424}, {u"x-ebcdic-koreanextended", 20833},
    {u"ibm-thai", 20838}, {u"koi8-r", 20866}, {u"ibm871", 20871}, {u"ibm880", 20880}, {u"ibm905", 20905},
    {u"ibm00924", 20924}, {u"euc-jp", 20932}, {u"x-cp20936", 20936}, {u"x-cp20949", 20949}, {u"cp1025", 21025},
    {u"koi8-u", 21866}, {u"iso-8859-1", 28591}, {u"iso-8859-2", 28592}, {u"iso-8859-3", 28593},
    {u"iso-8859-4", 28594}, {u"iso-8859-5", 28595}, {u"iso-8859-6", 28596}, {u"iso-8859-7", 28597},
    {u"iso-8859-8", 28598}, {u"iso-8859-9", 28599}, {u"iso-8859-13", 28603}, {u"iso-8859-15", 28605},
    {u"x-europa", 29001}, {u"iso-8859-8-i", 38598}, {u"iso-2022-jp", 50220}, {u"csiso2022jp", 50221},
    {u"iso-2022-kr", 50225}, {u"x-cp50227", 50227}, {u"euc-cn", 51936}, {u"euc-kr", 51949},
    {u"hz-gb-2312", 52936}, {u"gb18030", 54936}, {u"x-iscii-de", 57002}, {u"x-iscii-be", 57003},
    {u"x-iscii-ta", 57004}, {u"x-iscii-te", 57005}, {u"x-iscii-as", 57006}, {u"x-iscii-or", 57007},
    {u"x-iscii-ka", 57008}, {u"x-iscii-ma", 57009}, {u"x-iscii-gu", 57010}, {u"x-iscii-pa", 57011},
    {u"utf-7", 65000}, {u"utf-8", 65001},
};

}  // namespace

// Names that differ only in case count as equal under this order, so the map holds at most one of
// them, and a lookup finds it in any case.
bool CCodePageConverter::NoCaseLess::operator()(const CStringW& a, const CStringW& b) const
{
    // A negative result means a sorts before b.
    return Platform::CompareNoCase<char16_t>(a.view(), b.view()) < 0;
}

CCodePageConverter::CCodePageConverter()
{
    // emplace keeps the first entry when a later name compares equal under this order.
    for (const CharsetEntry& entry : kCharsets)
        m_table.emplace(CStringW(entry.name), entry.codePage);
}

CCodePageConverter::~CCodePageConverter() = default;

// The name is taken by value, so lowering it never changes the caller's string.
UINT CCodePageConverter::GetCodePage(CStringW charset) const
{
    // Lowering folds the name like the table's keys, and the comparator also ignores case. For
    // example, "Windows-1250" becomes "windows-1250" and gives 1250.
    charset.MakeLower();
    const auto found = m_table.find(charset);
    // 0 means not found. Nothing is trimmed, so " utf-8" with a leading blank gives 0, and so does
    // an empty name.
    return found == m_table.end() ? 0 : found->second;
}
