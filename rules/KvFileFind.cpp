#include "rules/KvFileFind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/win32/FileSystem.h"

namespace {

// The pattern's folder as far as listing goes: up to its last separator, the
// current folder when it has none.
KvFsPathA ListingFolder(const KvFsPathA& pattern)
{
    const int slash = std::max(pattern.ReverseFind('/'), pattern.ReverseFind('\\'));
    return KvFsPathA(pattern.Left(slash + 1));
}

}  // namespace

KvFileFind::KvFileFind(const char* pattern) : m_pattern(pattern ? pattern : ""), m_folder(ListingFolder(m_pattern)) {}

KvFileFind::~KvFileFind() = default;

bool KvFileFind::FindNext()
{
    m_current = Entry();
    if (m_first) {
        m_first = false;
        if (!List())
            return false;
    }
    if (m_next >= m_entries.size())
        return false;
    m_current = m_entries[m_next++];
    return true;
}

bool KvFileFind::IsDots() const
{
    return m_current.directory && (m_current.name == "." || m_current.name == "..");
}

bool KvFileFind::IsDirectory() const { return m_current.directory; }

KvFsPathA KvFileFind::GetFilePath() const
{
    return m_folder.IsEmpty() ? KvFsPathA(m_current.name) : m_folder.Combine(m_current.name);
}

bool KvFileFind::List()
{
    const CStringW namePattern(m_pattern.Mid(m_folder.GetLength()));
    if (namePattern.IsEmpty())
        return false;
    const std::string osFolder = m_folder.IsEmpty() ? std::string(".") : Platform::ToOsPath(m_folder.view());
    DIR* dir = ::opendir(osFolder.c_str());
    if (!dir)
        return false;
    while (const dirent* d = ::readdir(dir)) {
        const std::u16string wideName = Platform::FromOsPathWide(d->d_name);
        if (!MatchWildcard(namePattern.view(), wideName))
            continue;
        Entry entry;
        entry.name = CStringA(Platform::FromOsPath(d->d_name).c_str());
        // A link is not followed: a clean-up that recurses into folders must
        // never walk out of the folder through one.
        struct stat info;
        const std::string entryPath = osFolder + "/" + d->d_name;
        entry.directory = ::lstat(entryPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        m_entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        const int byCase = a.name.CompareNoCase(b.name);
        return byCase != 0 ? byCase < 0 : a.name.Compare(b.name) < 0;
    });
    return !m_entries.empty();
}

bool KvFileFind::MatchWildcard(std::u16string_view pattern, std::u16string_view name)
{
    // The DOS forms Windows gives the wildcards: a '*' before a '.' stops at
    // the name's last dot ("*.txt", "*." ), and a '.' before a wildcard or at
    // the end also matches the end of a name without extension ("x.*", "*.*").
    const size_t lastDot = name.rfind(u'.');
    const size_t starLimit = lastDot == std::u16string_view::npos ? name.size() : lastDot;
    std::vector<signed char> memo((pattern.size() + 1) * (name.size() + 1), -1);

    std::function<bool(size_t, size_t)> match = [&](size_t p, size_t n) -> bool {
        signed char& known = memo[p * (name.size() + 1) + n];
        if (known >= 0)
            return known != 0;
        bool result = false;
        if (p == pattern.size()) {
            result = n == name.size();
        } else {
            const char16_t pc = pattern[p];
            const bool atEnd = n == name.size();
            if (pc == u'*') {
                const bool dosStar = p + 1 < pattern.size() && pattern[p + 1] == u'.';
                const size_t limit = dosStar ? std::max(starLimit, n) : name.size();
                for (size_t k = n; k <= limit && !result; ++k)
                    result = match(p + 1, k);
            } else if (pc == u'?') {
                // One character, or none at the end of the name or before a dot.
                result = (!atEnd && match(p + 1, n + 1)) || ((atEnd || name[n] == u'.') && match(p + 1, n));
            } else if (pc == u'.') {
                const bool dosDot = p + 1 == pattern.size() || pattern[p + 1] == u'*' || pattern[p + 1] == u'?';
                result = (!atEnd && name[n] == u'.' && match(p + 1, n + 1)) ||
                         (dosDot && atEnd && match(p + 1, n));
            } else {
                result = !atEnd && Platform::FoldAsciiLower(pc) == Platform::FoldAsciiLower(name[n]) &&
                         match(p + 1, n + 1);
            }
        }
        known = result ? 1 : 0;
        return result;
    };
    return match(0, 0);
}
