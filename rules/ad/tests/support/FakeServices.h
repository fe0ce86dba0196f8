// In-memory stand-ins for the sink's directory cache and log, recording what
// the directory code asks of them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/KvMemoryArchive.h"
#include "rules/STLPred.h"
#include "rules/ad/ISimpleByteArray.h"
#include "rules/ad/KvADQueryResultset.h"
#include "rules/tests/support/FakeServices.h"
#include "sink/ServiceInterfaces.h"

namespace AdTest {

template <class Interface>
using RefCounted = TestSupport::FakeComObject<Interface>;

// Entries never expire; a key maps to bytes or to "not in the directory".
class FakeCache : public RefCounted<IADQueryResultsetCache> {
public:
    // Records every key asked for. A known key counts as found even when it holds no bytes, which
    // is how "not in the directory" is cached. A null receiver only checks whether the key is
    // present.
    bool Find(const char* key, ISimpleByteArray* receiver) override
    {
        finds.push_back(key);
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        if (receiver && !it->second.empty())
            receiver->Append(it->second.data(), static_cast<int>(it->second.size()));
        return true;
    }
    void Add(const char* key, const BYTE* data, int size) override
    {
        adds.push_back(key);
        // Null data or a size of zero or less stores an empty entry, which Find then reports as
        // found with nothing to append.
        entries[key] = data && size > 0 ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

    // Stores the byte form of a record under the address.
    void Put(const CStringA& key, const AD::KvADQueryResultset& record)
    {
        KvMemoryArchive archive;
        // Saves through the record's own Save, so the bytes have the same form the code under test
        // writes and reads.
        record.Save(archive);
        entries[key] = std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize());
    }

    // Keys are ordered by STLPred::BinStrNoCaseLess, and a repeated Add or Put overwrites the
    // entry.
    std::map<CStringA, std::vector<BYTE>, STLPred::BinStrNoCaseLess> entries;
    std::vector<CStringA> finds;
    std::vector<CStringA> adds;
};

// Keeps every line whatever GetLevel returns, since no level filtering is done here, and always
// reports S_OK.
class CapturingLog : public RefCounted<ILogFile> {
public:
    struct Line {
        bool error;
        int level;
        std::string text;
    };
    HRESULT WriteInfo(const char* text, int level) override
    {
        lines.push_back({false, level, text});
        return S_OK;
    }
    HRESULT WriteError(const char* text, int level) override
    {
        lines.push_back({true, level, text});
        return S_OK;
    }
    void SetLevel(int level) override { m_level = level; }
    int GetLevel() override { return m_level; }
    void SetDaysToKeep(int) override {}
    void SetEnabled(bool) override {}
    void RotateIfNeeded() override {}

    // Drops the error flag and the level, leaving only the texts in write order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Line& line : lines)
            texts.push_back(line.text);
        return texts;
    }

    std::vector<Line> lines;

private:
    int m_level = 1;
};

}  // namespace AdTest
