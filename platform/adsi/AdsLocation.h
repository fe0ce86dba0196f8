// Where a directory object lives: the backend, the provider it was bound
// through and the server segment of its path (kept for the paths of the
// objects reached from it).
#pragma once

#include <memory>
#include <string>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/win32/Guid.h"

namespace Adsi {

struct AdsLocation {
    std::shared_ptr<IDirectoryBackend> backend;
    Provider provider = Provider::Ldap;
    std::string server;
};

// Puts the status into the thread's error object (description = its text)
// for `iid` and returns its HRESULT.
HRESULT ReportFailure(const DirectoryStatus& status, const IID& iid);

}  // namespace Adsi
