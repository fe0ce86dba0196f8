// One connection to a directory server (one URI), bound with the configured
// identity, kept open between calls and used by one call at a time. A call
// that finds the kept connection dead reconnects once. A server that could
// not be reached is not tried again for the configured retry delay: every
// message would otherwise wait out the time-outs anew; the delay is shared
// with the installation's other processes (SharedRetryDelays), and holds
// only while the settings it was learnt with are unchanged. Every request
// has the search time-out, and a server that does not speak LDAP (or TLS on
// ldaps://) is given up at its first bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"
#include "platform/adsi/LdapProtocolCheck.h"
#include "platform/adsi/LdapSocketDeadline.h"
#include "platform/adsi/SharedRetryDelays.h"

typedef struct ldap LDAP;

namespace Adsi {

class LdapConnection {
public:
    // `shared`: the installation's retry delays, written at the end of each
    // pass over the server list.
    LdapConnection(std::string uri, const DirectoryConfig& config, SharedRetryDelays& shared);
    ~LdapConnection();
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    // Runs `operation` on a bound connection; it returns an LDAP result code.
    // Failures come back with the server's diagnostic text.
    DirectoryStatus Run(const std::function<int(LDAP*)>& operation);

    const std::string& Uri() const { return m_uri; }

private:
    DirectoryStatus Open();
    DirectoryStatus Bind();
    DirectoryStatus Failure(int code, const char* what) const;
    // A TLS connection that failed: whether the server's certificate was
    // what was refused, and the failure named so.
    DirectoryStatus TlsFailure(int code, const char* what);
    bool UsesTls() const;
    // Whether a TLS handshake with the server succeeds when its certificate
    // is not checked.
    bool HandshakeWithoutCheck() const;
    // The server is not asked again for the retry delay.
    void RememberFailure(const DirectoryStatus& status);
    // A failure of this server that another process noted and that still
    // holds; taken over as this process's own.
    bool NotedElsewhere();
    // A TLS file of the configuration that cannot be read: no TLS
    // connection can be made.
    DirectoryStatus CheckTlsFiles() const;
    // The request ran into the search time-out.
    DirectoryStatus TimedOut() const;
    void Close();

    const std::string m_uri;
    const DirectoryConfig m_config;
    SharedRetryDelays& m_shared;
    LdapProtocolCheck m_check;      // declared before m_ld: outlives the handle
    LdapSocketDeadline m_deadline;  // likewise
    std::mutex m_mutex;
    LDAP* m_ld = nullptr;
    DirectoryStatus m_lastFailure;  // of the last Open, while it holds
    std::string m_failedWith;       // the ConnectionSettings of m_lastFailure
    uint64_t m_retryAt = 0;         // process milliseconds
    bool m_noted = false;           // a failure of ours is in the shared file
};

}  // namespace Adsi
