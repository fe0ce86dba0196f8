// Directory records for tests, handed to AD::CUserAdData through the fake
// cache so that no directory is needed.
#pragma once

#include <initializer_list>
#include <utility>

#include "base/KvMemoryArchive.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/KvADQueryResultset.h"
#include "rules/ad/KvADValueString.h"
#include "rules/tests/support/FakeServices.h"

namespace TestSupport {

using Attribute = std::pair<const char*, std::initializer_list<const char16_t*>>;

// Stores a record with these string attributes in `cache` under `address`;
// no attributes stores a "not in the directory" entry.
inline void PutUserRecord(FakeResultsetCache& cache, const char* address, std::initializer_list<Attribute> attributes)
{
    if (attributes.size() == 0) {
        cache.Put(address, {});
        return;
    }
    CRefCountPtr<AD::KvADQueryResultset> record(new AD::KvADQueryResultset);
    for (const Attribute& attribute : attributes) {
        CRefCountPtr<AD::KvADValueString> value(new AD::KvADValueString);
        for (const char16_t* element : attribute.second)
            value->Add(CStringW(element));
        record->SetValue(attribute.first, value);
    }
    KvMemoryArchive archive;
    record->Save(archive);
    cache.Put(address, std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize()));
}

// A user record of `address`, loaded from `cache`.
inline CRefCountPtr<AD::CUserAdData> LoadedUser(const CComPtr<FakeResultsetCache>& cache, const char* address)
{
    CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData(address));
    user->Load(CComPtr<IADQueryResultsetCache>(cache.p), nullptr);
    return user;
}

}  // namespace TestSupport
