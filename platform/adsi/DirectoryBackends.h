// The backend the directory objects use: the one the registry configures
// (made again when the configuration changes), or one a test puts in place.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

std::shared_ptr<IDirectoryBackend> GetDirectoryBackend();

// A backend for a configuration: the LDAP servers or the LDIF file it names;
// for a configuration that names no usable directory, one whose every call
// fails with the reason.
std::shared_ptr<IDirectoryBackend> CreateDirectoryBackend(const DirectoryConfig& config);

// A number that changes whenever a value of the directory's configuration
// changes: what was learnt of the directory before belongs to another one.
// Reads the registry (cheap when it is unchanged).
uint64_t GetDirectoryGeneration();

// Test seam: while set, every directory object uses `backend`; null returns
// to the configured one.
void SetDirectoryBackendForTests(std::shared_ptr<IDirectoryBackend> backend);

}  // namespace Adsi
