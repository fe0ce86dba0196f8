// Whether a server speaks the protocol it was asked in: the first byte an
// LDAP server sends opens an LDAP message (a BER sequence, 0x30), the first
// a TLS server sends opens a TLS record (a handshake or an alert). A server
// that answers anything else (an HTTP or SMTP server on the port) is given
// up at once, instead of being waited for until the time-out while libldap
// reads its bytes as the start of a long message.
//
// Installed as a layer of libldap's socket buffer, right above the socket:
// it sees the bytes as they come from the network.
#pragma once

#include <string>

#include <lber.h>

namespace Adsi {

class LdapProtocolCheck {
public:
    // `tlsFirst`: the server's first bytes are a TLS handshake (ldaps://).
    explicit LdapProtocolCheck(bool tlsFirst);
    LdapProtocolCheck(const LdapProtocolCheck&) = delete;
    LdapProtocolCheck& operator=(const LdapProtocolCheck&) = delete;

    // Checks the first bytes read from a new connection; this object must
    // outlive the socket buffer.
    bool Install(Sockbuf* sb);
    // Whether the last connection's first bytes were not what was expected;
    // then what they were, as printable text.
    bool Broken() const { return m_broken; }
    const std::string& Seen() const { return m_seen; }

private:
    static int Setup(Sockbuf_IO_Desc* sbiod, void* arg);
    static int Control(Sockbuf_IO_Desc* sbiod, int option, void* arg);
    static ber_slen_t Read(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length);
    static ber_slen_t Write(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length);

    const bool m_tlsFirst;
    Sockbuf_IO m_io{};
    bool m_checked = false;
    bool m_broken = false;
    std::string m_seen;
};

}  // namespace Adsi
