// Feeds LDIF text and search filters of any bytes to the readers: they may
// refuse them, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/adsi/FilterEvaluator.h"
#include "platform/adsi/LdifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto records = Adsi::ReadLdif(text, error);
    if (const auto filter = Adsi::ParseLdapFilter(text, error)) {
        const Adsi::DirectoryEntry entry{
            "CN=a,DC=b", {{"mail", {"a@b"}}, {"objectSid", {std::string("\x01\x00", 2)}}, {"member", {"CN=x"}}}};
        Adsi::MatchesFilter(*filter, entry);
        if (records)
            for (const Adsi::LdifRecord& record : *records)
                Adsi::MatchesFilter(*filter, record.entry);
    }
    return 0;
}
