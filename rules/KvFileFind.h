// Walks the entries of a folder that match a wildcard pattern, such as
// "Logs/*.txt" or "Archive/*.*".
//
// Matching follows the Windows rules: '*' and '?' are the only wildcards,
// letters compare without regard to case, "*.*" matches every name (with or
// without a dot), "." and ".." are listed like any other entry. The entries
// come sorted by name, as NTFS lists them; callers that clean up folders rely
// on a stable order.
#pragma once

#include <string>
#include <vector>

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"

class KvFileFind {
public:
    // `pattern` is a folder combined with a wildcard name (ANSI path).
    explicit KvFileFind(const char* pattern);
    KvFileFind(const KvFileFind&) = delete;
    KvFileFind& operator=(const KvFileFind&) = delete;
    virtual ~KvFileFind();

    // Moves to the next matching entry; false at the end, or when the folder
    // cannot be listed.
    bool FindNext();

    // "." or ".." (a folder entry).
    bool IsDots() const;
    bool IsDirectory() const;
    // The entry's name and its path (the pattern's folder combined with it).
    CStringA GetFileName() const { return m_current.name; }
    KvFsPathA GetFilePath() const;
    // There are no short (8.3) names here: the long path.
    KvFsPathA GetShortFilePath() const { return GetFilePath(); }

    // Windows wildcard match of a whole name, letters A-Z folded.
    static bool MatchWildcard(std::u16string_view pattern, std::u16string_view name);

private:
    struct Entry {
        CStringA name;
        bool directory = false;
    };

    bool List();

    KvFsPathA m_pattern;
    KvFsPathA m_folder;
    bool m_first = true;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
    Entry m_current;
};
