// A phrase that suppresses a rule's footer where it is found, and whether it
// is cut out of the message.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"

class KvMemoryArchive;

class CContentFilter : public CRefCountedT<FreeThreadedModel> {
public:
    static constexpr int kTypeId = 1101;
    enum SearchIn : int { kSubject = 0, kBody = 1, kSubjectAndBody = 2 };

    CContentFilter(const CStringA& phrase, int searchIn, bool removePhrase)
        : m_phrase(phrase), m_searchIn(searchIn), m_removePhrase(removePhrase)
    {
    }
    ~CContentFilter() override = default;

    virtual int GetTypeId() const { return kTypeId; }

    CContentFilter* Clone() const { return new CContentFilter(m_phrase, m_searchIn, m_removePhrase); }
    // int 1, the phrase, search-in, the remove flag.
    void Save(KvMemoryArchive& archive) const;
    // Another version keeps the values the filter has and marks the archive
    // failed (its record cannot be stepped over).
    void Load(KvMemoryArchive& archive);

    const CStringA& GetPhrase() const { return m_phrase; }
    void SetPhrase(const CStringA& phrase) { m_phrase = phrase; }
    int GetSearchIn() const { return m_searchIn; }
    void SetSearchIn(int searchIn) { m_searchIn = searchIn; }
    bool IsRemovePhrase() const { return m_removePhrase; }
    void SetRemovePhrase(bool removePhrase) { m_removePhrase = removePhrase; }

private:
    CStringA m_phrase;
    int m_searchIn;
    bool m_removePhrase;
};

// For 1101 a filter with an empty phrase, searched in both places and
// removed; null for any other id.
CContentFilter* CreateContentFilter(int typeId);

// The type id, then the filter's record.
void WriteContentFilter(KvMemoryArchive& archive, const CContentFilter& filter);
// Null at the end of the data, and for an unknown id (the archive is then
// marked failed: the rest cannot be read in step).
CRefCountPtr<CContentFilter> ReadContentFilter(KvMemoryArchive& archive);
