// The exports of KvAdsLdap.so.
#include <algorithm>
#include <string>

#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/LdapUriReading.h"

extern "C" __attribute__((visibility("default"))) Adsi::IDirectoryBackend* KvCreateLdapBackend(
    const Adsi::DirectoryConfig* config)
{
    // Exceptions must not cross this C boundary into the loader. A null return is turned into a
    // FailingBackend there.
    try {
        return config ? new Adsi::LdapBackend(*config) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) int KvLdapUriProblem(const char* uri, char* why, unsigned long size)
{
    std::string problem;
    try {
        // A null uri is judged as the empty string.
        problem = Adsi::LdapUriProblem(uri ? uri : "");
    } catch (...) {
        problem = "cannot be read";
    }
    // Returns 0 when there is no problem; `why` is left untouched then.
    if (problem.empty())
        return 0;
    if (why && size > 0) {
        // Cut to fit the buffer with its terminator: size 4 and the text "bad port" write "bad"
        // and a NUL. A null `why` or a size of 0 still returns 1 but writes nothing.
        const size_t length = std::min<size_t>(problem.size(), size - 1);
        problem.copy(why, length);
        why[length] = '\0';
    }
    return 1;
}
