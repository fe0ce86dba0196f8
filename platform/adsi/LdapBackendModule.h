// KvAdsLdap.so: the directory on a server (LdapBackend and the directory
// client library under it), loaded only when the configuration names a
// server, so that a process on the embedded directory never loads the LDAP,
// SASL and TLS libraries.
#pragma once

#include <memory>
#include <string>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

inline constexpr const char* kLdapBackendModule = "KvAdsLdap.so";
inline constexpr const char* kLdapBackendFactory = "KvCreateLdapBackend";

// The module's one export: a new backend for `config`, owned by the caller.
using LdapBackendFactory = IDirectoryBackend* (*)(const DirectoryConfig* config);

// A backend from the module beside this library; when the module cannot be
// loaded, a backend whose every call fails with the loader's reason.
std::shared_ptr<IDirectoryBackend> LoadLdapBackend(const DirectoryConfig& config);

// Why the LdapUri or GcUri entry `uri` names no server, as the module reads
// it with the directory client library (LdapUriProblem); empty when it
// names one. Where the module cannot be loaded, the entry's form alone
// (IsWellFormedLdapUri) is judged.
std::string LdapUriProblemOf(const std::string& uri);

}  // namespace Adsi
