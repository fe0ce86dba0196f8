#include "rules/template/CInlineImagesProcessor.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "base/StrFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Random.h"
#include "platform/win32/WinError.h"

namespace {

// Image source, table background, cell background, table style picture; at
// one position the first alternative that matches wins.
constexpr wchar_t kReferencePattern[] =
    L"(<[ \\t]*img[^>]*[ \\t\\r\\n]+src[ \\t\\r\\n]*=)|"
    L"(<[ \\t]*table[^>]*[ \\t\\r\\n]+background[ \\t\\r\\n]*=)|"
    L"(<[ \\t]*td[^>]*[ \\t\\r\\n]+background[ \\t\\r\\n]*=)|"
    L"(<[ \\t]*table[^>]*[ \\t\\r\\n]+style[ \\t\\r\\n]*=[ \\t\\r\\n]*\"background-image:[ \\t\\r\\n]*url[ \\t\\r\\n]*)";
constexpr int kStylePictureGroup = 4;

// Random numbers give way to a counter past this many attempts, so a
// template full of one picture cannot spin.
constexpr int kRandomContentIdAttempts = 65536;

const boost::wregex* ReferencePattern()
{
    static const std::unique_ptr<boost::wregex> pattern = []() -> std::unique_ptr<boost::wregex> {
        try {
            return std::make_unique<boost::wregex>(kReferencePattern, boost::regex::perl | boost::regex::icase);
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return pattern.get();
}

std::wstring ToWString(const CStringW& text) { return std::wstring(text.view().begin(), text.view().end()); }

bool StartsWith(const CStringW& text, const char16_t* prefix) { return text.view().starts_with(prefix); }

// Web pictures and other non-file addresses: left alone, reported nowhere.
bool IsWebReference(const CStringW& lowered)
{
    return lowered.Find(u"http://") >= 0 || lowered.Find(u"https://") >= 0 || StartsWith(lowered, u"cid:") ||
           StartsWith(lowered, u"data:");
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    c = Platform::FoldAsciiLower(c);
    return c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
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
        if (c == u'%' && i + 2 < rest.GetLength() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            escaped = true;
            i += 2;
        } else {
            bytes += Platform::Utf16ToUtf8(std::u16string_view(&c, 1));
        }
    }
    if (!escaped) {
        path = rest;
        return true;
    }
    const std::u16string asUtf8 = Platform::Utf8ToUtf16(bytes);
    if (Platform::Utf16ToUtf8(asUtf8) == bytes) {
        path = CStringW(asUtf8);
        return true;
    }
    // Not UTF-8: the escaped bytes are ANSI text, the rest was ASCII anyway
    // in any address a Windows tool wrote.
    path = CStringW(Platform::ToWide(bytes));
    return true;
}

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
        if (Platform::CompareNoCase<char16_t>(Platform::Utf8ToUtf16(d->d_name), wanted) == 0)
            matches.emplace_back(d->d_name);
    }
    ::closedir(dir);
    if (matches.empty())
        return false;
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
        if (part != "." && part != ".." && ::lstat(next.c_str(), &info) != 0) {
            std::string match;
            if (!FindNameNoCase(current.empty() ? std::string(".") : current, part, match))
                return false;
            next = join(match);
        }
        current = std::move(next);
    }
    resolved = current;
    return !resolved.empty();
}

}  // namespace

CStringW CInlineImagesProcessor::Process(const KvFsPathW& folder, const CStringW& html)
{
    m_folder = folder;
    CStringW text(html);
    const boost::wregex* pattern = ReferencePattern();
    if (!pattern)
        return text;
    for (int position = 0; position >= 0;)
        position = ProcessNextReference(*pattern, text, position);
    return text;
}

int CInlineImagesProcessor::ProcessNextReference(const boost::wregex& pattern, CStringW& html, int position)
{
    if (position < 0 || position >= html.GetLength())
        return -1;
    const std::wstring text = ToWString(html);
    boost::wsmatch match;
    try {
        const auto flags = position > 0 ? boost::match_default | boost::match_prev_avail : boost::match_default;
        if (!boost::regex_search(text.begin() + position, text.end(), match, pattern, flags))
            return -1;
    } catch (const std::runtime_error&) {
        return -1;  // the engine gave up on a pathological text: leave the rest alone
    }
    const int matchStart = static_cast<int>(match[0].first - text.begin());
    const int matchEnd = static_cast<int>(match[0].second - text.begin());
    const int next = matchStart + 4;  // inside the tag just found
    const bool stylePicture = match[kStylePictureGroup].matched;

    int valueStart = matchEnd;
    while (valueStart < html.GetLength() && Platform::IsAsciiSpace(html[valueStart]))
        ++valueStart;
    if (valueStart >= html.GetLength())
        return next;
    const char16_t opener = html[valueStart];
    const char16_t closer = opener == u'"' ? u'"' : opener == u'\'' ? u'\'' : opener == u'(' ? u')' : u' ';
    const int closeAt = html.Find(closer, valueStart + 1);
    if (closeAt < 0)
        return next;

    CStringW reference = html.Mid(valueStart, closeAt - valueStart);
    if (StartsWith(reference, u"\"") || StartsWith(reference, u"'") || StartsWith(reference, u"("))
        reference.Delete(0);
    if (reference.IsEmpty())
        return next;
    const char16_t last = reference[reference.GetLength() - 1];
    if (last == u'"' || last == u'\'' || last == u')')
        reference.Truncate(reference.GetLength() - 1);
    reference.Trim();
    CStringW lowered(reference);
    lowered.MakeLower();
    if (reference.GetLength() < 3 || IsWebReference(lowered))
        return next;

    CStringW fromUrl;
    if (FileUrlToPath(reference, fromUrl))
        reference = fromUrl;
    reference.Replace(u'\\', u'/');

    // A relative reference means the template's folder, never the working
    // folder of whichever process happens to expand the template.
    CStringW found;
    DWORD error = 0;
    if (!StartsWith(reference, u"/") || !FindPicture(reference, found, error)) {
        if (StartsWith(reference, u"/") && !StartsWith(reference, u"//"))
            reference.Delete(0);
        const CStringW combined = StartsWith(reference, u"/") ? reference : CStringW(m_folder.Combine(reference));
        if (!FindPicture(combined, found, error)) {
            m_missing.push_back(CMissingImage{reference, error});
            return next;
        }
    }

    const CStringW contentId = MakeContentId(found);
    m_found.emplace_back(found, contentId);

    CStringW rewritten = html.Left(matchEnd);
    rewritten += stylePicture ? u"(cid:" : u"\"cid:";
    rewritten += contentId;
    rewritten += stylePicture ? u')' : u'"';
    rewritten += html.Mid(closeAt + 1);
    html = std::move(rewritten);
    return next;
}

void CInlineImagesProcessor::GetFoundImages(std::vector<FoundImage>& images) const
{
    images.insert(images.end(), m_found.begin(), m_found.end());
}

void CInlineImagesProcessor::GetMissingImages(std::vector<CMissingImage>& images) const
{
    images.insert(images.end(), m_missing.begin(), m_missing.end());
}

bool CInlineImagesProcessor::FindPicture(const CStringW& path, CStringW& found, DWORD& error)
{
    error = ERROR_FILE_NOT_FOUND;
    if (path.IsEmpty())
        return false;
    // Only a regular file can be attached: a folder cannot, and reading a
    // FIFO or a device would never end.
    std::string osPath = Platform::ToOsPath(path.view());
    struct stat info;
    int err = ::stat(osPath.c_str(), &info) == 0 ? 0 : errno;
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

CStringW CInlineImagesProcessor::MakeContentId(const CStringW& path) const
{
    const KvFsPathW file(path);
    CStringW title = file.GetTitle();
    title.Remove(u' ');
    title.Remove(u'\t');
    title.MakeLower();
    CStringW extension = file.GetExtension();
    extension.MakeLower();
    for (int attempt = 0;; ++attempt) {
        const int number = attempt < kRandomContentIdAttempts ? Platform::Rand() : KV_RAND_MAX + attempt;
        const CStringW contentId = title + StrFormat(u"%x.", number) + extension;
        if (!HasContentId(contentId))
            return contentId;
    }
}

bool CInlineImagesProcessor::HasContentId(const CStringW& contentId) const
{
    return std::any_of(m_found.begin(), m_found.end(),
                       [&](const FoundImage& image) { return image.second.CompareNoCase(contentId) == 0; });
}
