// User records for template tests, filled without a directory: the record
// is loaded from a cache entry that holds the given attributes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/KvMemoryArchive.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/KvADQueryResultset.h"
#include "rules/ad/KvADValueString.h"
#include "rules/tests/support/FakeServices.h"

using Attributes = std::map<std::string, std::u16string>;

// No attributes: a record that holds no directory data at all.
inline CRefCountPtr<AD::CUserAdData> MakeUser(const Attributes& attributes)
{
    CRefCountPtr<AD::CUserAdData> user(new AD::CUserAdData("jan@example.com"));
    if (attributes.empty())
        return user;
    AD::KvADQueryResultsetPtr record(new AD::KvADQueryResultset);
    for (const auto& [name, value] : attributes)
        record->SetValue(name.c_str(), AD::KvADValuePtr(new AD::KvADValueString(CStringW(value))));
    KvMemoryArchive archive;
    record->Save(archive);
    CComPtr<TestSupport::FakeResultsetCache> cache(new TestSupport::FakeResultsetCache);
    cache->Put("jan@example.com", std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize()));
    user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr);
    return user;
}

// The users of the golden fixtures.
inline Attributes FullUser()
{
    return {{"givenName", u"Jan"},
            {"sn", u"Kowalski"},
            {"title", u"R&D <Lead> \"Chief\""},
            {"company", u"Acme \"Best\" Co's"},
            {"telephoneNumber", u"+48 22 555 01 02"},
            {"mobile", u"+48 600 100 200"},
            {"streetAddress", u"ul. D\u0142uga 1\r\n00-001 Warszawa"},
            {"mail", u"jan@example.com"}};
}

inline Attributes PartialUser()
{
    return {{"givenName", u"Jan"}, {"sn", u"Kowalski"}, {"mobile", u"+48 600 100 200"}, {"mail", u"jan@example.com"}};
}
