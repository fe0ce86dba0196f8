/*
 * Locates picture references in footer HTML and maps each to a regular file. Two patterns are
 * compiled once into function statics. FindPictureReference searches from a position, works out
 * which alternative matched and cuts the value out between its delimiters. It returns a position
 * inside the tag so that a loop can resume there. ReplacePictureValue rewrites the span that
 * search recorded. ResolvePictureFile turns the value into a path, tries it as absolute and then
 * under the template folder, and falls back to matching each part of the path without regard to
 * case.
 */
#include "rules/template/PictureReference.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"

namespace {

// At one position the first alternative that matches wins.
constexpr wchar_t kImageSource[] = L"(<[ \\t]*img[^>]*[ \\t\\r\\n]+src[ \\t\\r\\n]*=)";
// Each later alternative begins with '|', so appending them to kImageSource gives one alternation
// whose group numbers 1 to 4 equal the enum values in the header.
constexpr wchar_t kTableBackground[] = L"|(<[ \\t]*table[^>]*[ \\t\\r\\n]+background[ \\t\\r\\n]*=)";
constexpr wchar_t kCellBackground[] = L"|(<[ \\t]*td[^>]*[ \\t\\r\\n]+background[ \\t\\r\\n]*=)";
// This alternative ends at "url", so its value starts with '(' and is closed by ')'.
constexpr wchar_t kTableStyle[] =
    L"|(<[ \\t]*table[^>]*[ \\t\\r\\n]+style[ \\t\\r\\n]*=[ \\t\\r\\n]*\"background-image:[ \\t\\r\\n]*url[ \\t\\r\\n]*)";

std::unique_ptr<boost::wregex> Compile(const std::wstring& expression)
{
    try {
        // An expression the engine rejects gives null, and PictureReferencePattern then returns
        // null.
        return std::make_unique<boost::wregex>(expression, boost::regex::perl | boost::regex::icase);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::wstring ToWString(const CStringW& text) { return std::wstring(text.view().begin(), text.view().end()); }

bool StartsWith(const CStringW& text, const char16_t* prefix) { return text.view().starts_with(prefix); }

// Web pictures and other non-file addresses: left alone, reported nowhere.
bool IsWebReference(const CStringW& lowered)
{
    return lowered.Find(u"http://") >= 0 || lowered.Find(u"https://") >= 0 || StartsWith(lowered, u"cid:") ||
           StartsWith(lowered, u"data:");
}

// "file:///srv/x%20y.gif" -> "/srv/x y.gif"; false for anything but a file
// address. Escaped bytes are UTF-8 when they form it, else ANSI text.
bool FileUrlToPath(const CStringW& reference, CStringW& path)
{
    if (reference.GetLength() < 5 || CStringW(reference.Left(5)).CompareNoCase(u"file:") != 0)
        return false;
    CStringW rest = reference.Mid(5);
    if (StartsWith(rest, u"//")) {
        rest = rest.Mid(2);
        if (CStringW(rest.Left(10)).CompareNoCase(u"localhost/") == 0)
            rest = rest.Mid(9);
        else if (!StartsWith(rest, u"/"))
            rest = u"//" + rest;  // a server: a network path
    }
    std::string bytes;
    bool escaped = false;
    for (int i = 0; i < rest.GetLength(); ++i) {
        const char16_t c = rest[i];
        // A '%' counts as an escape only when two hex digits follow; otherwise it is kept as a
        // character.
        if (c == u'%' && i + 2 < rest.GetLength() && Platform::HexDigitValue(rest[i + 1]) >= 0 && Platform::HexDigitValue(rest[i + 2]) >= 0) {
            bytes += static_cast<char>(Platform::HexDigitValue(rest[i + 1]) * 16 + Platform::HexDigitValue(rest[i + 2]));
            escaped = true;
            i += 2;
        } else {
            bytes += Platform::Utf16ToUtf8(std::u16string_view(&c, 1));
        }
    }
    // Without escapes the text after the scheme is used as it is, with no conversion.
    if (!escaped) {
        path = rest;
        return true;
    }
    const std::u16string asUtf8 = Platform::Utf8ToUtf16(bytes);
    // Bytes that survive decoding and encoding again unchanged are taken as UTF-8. Example:
    // "%C3%A9" gives 'é', while a lone "%E9" falls through to ANSI.
    if (Platform::Utf16ToUtf8(asUtf8) == bytes) {
        path = CStringW(asUtf8);
        return true;
    }
    // Not UTF-8: the escaped bytes are ANSI text, the rest was ASCII anyway
    // in any address a Windows tool wrote.
    path = CStringW(Platform::ToWide(bytes));
    return true;
}

// An error of 0 means stat succeeded but the entry is not a regular file, which is reported as
// access denied.
DWORD ErrorOfStat(int err) { return err == 0 ? ERROR_ACCESS_DENIED : Platform::Win32ErrorFromErrno(err); }

// The entry of `folder` whose name equals `name` ignoring case (A-Z), the
// first in name order when there are several.
bool FindNameNoCase(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    const std::u16string wanted = Platform::Utf8ToUtf16(name);
    std::vector<std::string> matches;
    while (const dirent* d = ::readdir(dir)) {
        // Both names are compared as UTF-16; several matches are possible when names differ only
        // in case.
        if (Platform::CompareNoCase<char16_t>(Platform::Utf8ToUtf16(d->d_name), wanted) == 0)
            matches.emplace_back(d->d_name);
    }
    ::closedir(dir);
    if (matches.empty())
        return false;
    // The smallest name in byte order wins, so the result does not depend on readdir order:
    // "Logo.GIF" comes before "logo.gif".
    found = *std::min_element(matches.begin(), matches.end());
    return true;
}

// The path with each part that is missing in its own case replaced by the
// part that answers to it in another case; false when a part has none.
bool ResolveNoCase(const std::string& osPath, std::string& resolved)
{
    const bool absolute = !osPath.empty() && osPath[0] == '/';
    std::string current = absolute ? std::string("/") : std::string();
    const auto join = [&current](const std::string& name) {
        return current.empty() || current.back() == '/' ? current + name : current + "/" + name;
    };
    // Using `<=` handles the part after the last '/'; empty parts from doubled or trailing slashes
    // are skipped.
    for (size_t start = absolute ? 1 : 0; start <= osPath.size();) {
        size_t end = osPath.find('/', start);
        if (end == std::string::npos)
            end = osPath.size();
        const std::string part = osPath.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        std::string next = join(part);
        struct stat info;
        // lstat means that a part existing as a symbolic link in its own case is kept. "." and
        // ".." are kept as written; only missing parts are looked up in their folder. Example:
        // "/srv/Pics/a.GIF" finds "pics" by listing "/srv".
        if (part != "." && part != ".." && ::lstat(next.c_str(), &info) != 0) {
            std::string match;
            // A relative path with nothing resolved yet is looked up in ".".
            if (!FindNameNoCase(current.empty() ? std::string(".") : current, part, match))
                return false;
            next = join(match);
        }
        current = std::move(next);
    }
    resolved = current;
    // A relative path with no parts resolves to nothing and fails.
    return !resolved.empty();
}

// True, with the path, when a regular file answers to `path`: in its own
// letter case, else in any case of its letters. Otherwise `error` says why.
bool FindPicture(const CStringW& path, CStringW& found, DWORD& error)
{
    error = ERROR_FILE_NOT_FOUND;
    if (path.IsEmpty())
        return false;
    // Only a regular file can be attached: a folder cannot, and reading a
    // FIFO or a device would never end.
    std::string osPath = Platform::ToOsPath(path.view());
    struct stat info;
    // stat follows links, so a link to a regular file is accepted.
    int err = ::stat(osPath.c_str(), &info) == 0 ? 0 : errno;
    // Only not-found errors get a second try without regard to case; other errors, such as missing
    // permission, are reported as they are.
    if (err == ENOENT || err == ENOTDIR) {
        std::string resolved;
        if (ResolveNoCase(osPath, resolved) && ::stat(resolved.c_str(), &info) == 0) {
            osPath = resolved;
            err = 0;
        }
    }
    if (err != 0 || !S_ISREG(info.st_mode)) {
        error = ErrorOfStat(err);
        return false;
    }
    found = CStringW(Platform::FromOsPathWide(osPath));
    return true;
}

}  // namespace

const boost::wregex* PictureReferencePattern(int alternatives)
{
    // Function statics are compiled on first use; the tester pattern leaves out the style
    // alternative.
    static const std::unique_ptr<boost::wregex> tester =
        Compile(std::wstring(kImageSource) + kTableBackground + kCellBackground);
    static const std::unique_ptr<boost::wregex> server =
        Compile(std::wstring(kImageSource) + kTableBackground + kCellBackground + kTableStyle);
    // Any value below 4 selects the pattern with three alternatives.
    return alternatives >= kPictureTableStyle ? server.get() : tester.get();
}

int FindPictureReference(const boost::wregex& pattern, const CStringW& html, int position,
                         CPictureReference& reference, bool& found)
{
    found = false;
    // A position outside the text ends the scan with -1.
    if (position < 0 || position >= html.GetLength())
        return -1;
    const std::wstring text = ToWString(html);
    boost::wsmatch match;
    try {
        // match_prev_avail makes the engine treat the text before `position` as preceding context
        // rather than as the start of the text.
        const auto flags = position > 0 ? boost::match_default | boost::match_prev_avail : boost::match_default;
        if (!boost::regex_search(text.begin() + position, text.end(), match, pattern, flags))
            return -1;
    } catch (const std::runtime_error&) {
        return -1;  // the engine gave up on a pathological text: leave the rest alone
    }
    const int matchStart = static_cast<int>(match[0].first - text.begin());
    const int matchEnd = static_cast<int>(match[0].second - text.begin());
    // Four characters in is past this tag's '<', so the next search cannot match the same tag
    // again.
    const int next = matchStart + 4;  // inside the tag just found
    reference.alternative = 0;
    // The first group that took part is the alternative; no group leaves it at 0.
    for (size_t group = 1; group < match.size() && reference.alternative == 0; ++group)
        if (match[group].matched)
            reference.alternative = static_cast<int>(group);
    // The rewrite starts at the "=" (or "url"), before the blanks skipped below, which is why
    // ReplacePictureValue drops those blanks.
    reference.valueStart = matchEnd;

    int valueStart = matchEnd;
    while (valueStart < html.GetLength() && Platform::IsAsciiSpace(html[valueStart]))
        ++valueStart;
    if (valueStart >= html.GetLength())
        return next;
    const char16_t opener = html[valueStart];
    // Quotes close themselves and '(' is closed by ')'; an unquoted value ends at the next blank.
    const char16_t closer = opener == u'"' ? u'"' : opener == u'\'' ? u'\'' : opener == u'(' ? u')' : u' ';
    const int closeAt = html.Find(closer, valueStart + 1);
    if (closeAt < 0)
        return next;
    reference.valueEnd = closeAt + 1;

    // The closer itself is not included in the value, and the opening delimiter is removed next.
    CStringW value = html.Mid(valueStart, closeAt - valueStart);
    if (StartsWith(value, u"\"") || StartsWith(value, u"'") || StartsWith(value, u"("))
        value.Delete(0);
    if (value.IsEmpty())
        return next;
    // This strips a quote inside parentheses: for url('a.gif') the value "'a.gif'" loses its first
    // and then its last quote, giving "a.gif".
    const char16_t last = value[value.GetLength() - 1];
    if (last == u'"' || last == u'\'' || last == u')')
        value.Truncate(value.GetLength() - 1);
    value.Trim();
    CStringW lowered(value);
    lowered.MakeLower();
    // Too short or web values still return `next`, so the scan goes on with `found` false.
    if (value.GetLength() < 3 || IsWebReference(lowered))
        return next;
    reference.value = value;
    found = true;
    return next;
}

void ReplacePictureValue(CStringW& html, const CPictureReference& reference, const CStringW& value)
{
    const bool stylePicture = reference.alternative == kPictureTableStyle;
    // Example: `<img src = "a.gif">` with value "cid:x" becomes `<img src="cid:x">`; for a style
    // picture the value is written as "(cid:x)".
    CStringW rewritten = html.Left(reference.valueStart);
    rewritten += stylePicture ? u'(' : u'"';
    rewritten += value;
    rewritten += stylePicture ? u')' : u'"';
    rewritten += html.Mid(reference.valueEnd);
    html = std::move(rewritten);
}

bool ResolvePictureFile(const KvFsPathW& templateFolder, const CStringW& value, CStringW& found, CStringW& lookedUp,
                        DWORD& error)
{
    CStringW path(value);
    CStringW fromUrl;
    if (FileUrlToPath(path, fromUrl))
        path = fromUrl;
    // Example: "pics\a.gif" becomes "pics/a.gif", after any "file:" URL has been turned into a
    // path.
    path.Replace(u'\\', u'/');
    lookedUp = path;
    error = ERROR_FILE_NOT_FOUND;
    // An absolute path is first tried as it stands.
    if (StartsWith(path, u"/") && FindPicture(path, found, error))
        return true;
    // A single leading '/' is dropped so that "/a.gif" is then looked for as "a.gif" in the
    // template folder. A "//" network path keeps both slashes and is tried directly again.
    if (StartsWith(path, u"/") && !StartsWith(path, u"//"))
        path.Delete(0);
    lookedUp = path;
    const CStringW combined = StartsWith(path, u"/") ? path : CStringW(templateFolder.Combine(path));
    return FindPicture(combined, found, error);
}

int FindPictureFile(const boost::wregex& pattern, const CStringW& html, int position,
                    const KvFsPathW& templateFolder, CPictureFile& file)
{
    // `next` is returned whether or not the reference was usable, so the caller can keep looping
    // until -1.
    const int next = FindPictureReference(pattern, html, position, file.reference, file.usable);
    file.resolved =
        file.usable && ResolvePictureFile(templateFolder, file.reference.value, file.found, file.lookedUp, file.error);
    return next;
}
