// A directory that cannot be used: every call fails with the reason, and
// no server is one of ours. Stands in for a configuration that names no
// usable directory, or a client module that cannot be loaded.
#pragma once

#include <string>

#include "platform/adsi/DirectoryBackend.h"

namespace Adsi {

class FailingBackend final : public IDirectoryBackend {
public:
    FailingBackend(HRESULT hr, std::string reason) : m_hr(hr), m_reason(std::move(reason)) {}

    DirectoryStatus Connect(Provider) override { return Failure(); }
    DirectoryStatus GetSearchRoot(Provider, std::string&) override { return Failure(); }
    DirectoryStatus Search(Provider, const SearchRequest&, std::vector<DirectoryEntry>&) override
    {
        return Failure();
    }
    DirectoryStatus GetDomainDnsName(std::string&) override { return Failure(); }
    bool IsKnownServer(Provider, std::string_view) override { return false; }

private:
    DirectoryStatus Failure() const { return DirectoryStatus::Error(m_hr, m_reason); }

    HRESULT m_hr;
    std::string m_reason;
};

}  // namespace Adsi
