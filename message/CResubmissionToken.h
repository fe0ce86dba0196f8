// The value of the header "X-Kv-Internal" that marks a copy this system
// resubmitted itself: a keyed hash (HMAC-SHA-256) of the copy's Message-ID
// under a secret of the installation. Anyone can write the header; only this
// installation can write a value that verifies, so only such a copy is passed
// on untouched.
//
// The secret is a REG_BINARY value of 32 random bytes under
// HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza, in the machine's registry
// file, which only root may change; the first copy made creates it.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/CStringT.h"

class CResubmissionToken {
public:
    static constexpr const char* kHeaderName = "X-Kv-Internal";
    static constexpr const char* kRegistryKey = "Software\\Karvelo\\Ordanza";
    static constexpr const char* kSecretValue = "ResubmissionSecret";

    // The header value for a copy with this Message-ID (the field's value as
    // written, white space around it ignored); the secret is made when there
    // is none yet. Empty when no secret can be read or made.
    CStringA Make(const CStringA& messageId) const;
    // True when `value` is the header value for this Message-ID. A missing,
    // short or unreadable secret makes every value invalid.
    bool Verify(const CStringA& value, const CStringA& messageId) const;

    // Makes the installation's secret when there is none yet; false when it
    // can be neither read nor made. The installer calls it, as the service
    // may run without the right to change the machine's registry.
    static bool EnsureSecret() { return ReadOrCreateSecret().has_value(); }

private:
    static std::optional<std::string> ReadSecret();
    static std::optional<std::string> ReadOrCreateSecret();
    static CStringA Compute(const std::string& secret, const CStringA& messageId);
};
