// The backend the directory objects use: the one the registry configures
// (made again when the configuration changes), or one a test puts in place.
#pragma once

#include <memory>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

std::shared_ptr<IDirectoryBackend> GetDirectoryBackend();

// A backend for a configuration: the LDAP servers or the LDIF file it names.
std::shared_ptr<IDirectoryBackend> CreateDirectoryBackend(const DirectoryConfig& config);

// Test seam: while set, every directory object uses `backend`; null returns
// to the configured one.
void SetDirectoryBackendForTests(std::shared_ptr<IDirectoryBackend> backend);

}  // namespace Adsi
