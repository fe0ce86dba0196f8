/*
 * A libldap socket-buffer layer that judges a connection by the first byte the server sends.
 * Install resets the state for a new connection and adds the layer with this object as its
 * argument. Setup stores that argument in the layer's descriptor. Read checks the first successful
 * read, and Control and Write pass straight through. When the byte is wrong, the read fails as on
 * a reset connection, and the bytes are kept as printable text for Seen.
 */
#include "platform/adsi/LdapProtocolCheck.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace Adsi {
namespace {

// Between the socket (the provider level) and TLS (the transport level).
constexpr int kLayer = LBER_SBIOD_LEVEL_PROVIDER + 5;
constexpr unsigned char kBerSequence = 0x30;
constexpr unsigned char kTlsHandshake = 0x16;
constexpr unsigned char kTlsAlert = 0x15;

// At most 60 bytes, up to the first CR or LF, with non-printable bytes as '.'. "HTTP/1.1 400 Bad
// Request\r\n" gives "HTTP/1.1 400 Bad Request".
std::string Printable(const unsigned char* bytes, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size && i < 60; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n')
            break;
        text += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
    }
    return text;
}

}  // namespace

LdapProtocolCheck::LdapProtocolCheck(bool tlsFirst) : m_tlsFirst(tlsFirst)
{
    m_io.sbi_setup = &LdapProtocolCheck::Setup;
    m_io.sbi_ctrl = &LdapProtocolCheck::Control;
    m_io.sbi_read = &LdapProtocolCheck::Read;
    m_io.sbi_write = &LdapProtocolCheck::Write;
}

// Clears the last connection's findings, so the same object can serve each new connection.
bool LdapProtocolCheck::Install(Sockbuf* sb)
{
    m_checked = false;
    m_broken = false;
    m_seen.clear();
    return ber_sockbuf_add_io(sb, &m_io, kLayer, this) == 0;
}

int LdapProtocolCheck::Setup(Sockbuf_IO_Desc* sbiod, void* arg)
{
    sbiod->sbiod_pvt = arg;
    return 0;
}

int LdapProtocolCheck::Control(Sockbuf_IO_Desc* sbiod, int option, void* arg)
{
    return LBER_SBIOD_CTRL_NEXT(sbiod, option, arg);
}

ber_slen_t LdapProtocolCheck::Read(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length)
{
    auto* self = static_cast<LdapProtocolCheck*>(sbiod->sbiod_pvt);
    const ber_slen_t got = LBER_SBIOD_READ_NEXT(sbiod, buffer, length);
    // Errors and end of stream pass through and leave the check for a later read. Only the first
    // read that returns bytes is judged.
    if (got <= 0 || self->m_checked)
        return got;
    self->m_checked = true;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Only the first byte is tested: 0x16 or 0x15 for a TLS server, 0x30 for LDAP.
    const bool expected =
        self->m_tlsFirst ? bytes[0] == kTlsHandshake || bytes[0] == kTlsAlert : bytes[0] == kBerSequence;
    if (expected)
        return got;
    self->m_broken = true;
    // What came with them, for the report: libldap reads a header at a time.
    unsigned char seen[60];
    size_t size = std::min(sizeof seen, static_cast<size_t>(got));
    std::copy(bytes, bytes + size, seen);
    ber_socket_t socket = -1;
    // Peeks at the bytes still waiting without taking them or blocking. If the peek fails, only
    // the bytes already read are shown.
    if (size < sizeof seen && ber_sockbuf_ctrl(sbiod->sbiod_sb, LBER_SB_OPT_GET_FD, &socket) == 1 && socket >= 0) {
        const ssize_t more = ::recv(socket, seen + size, sizeof seen - size, MSG_PEEK | MSG_DONTWAIT);
        size += more > 0 ? static_cast<size_t>(more) : 0;
    }
    self->m_seen = Printable(seen, size);
    errno = ECONNRESET;
    return -1;
}

ber_slen_t LdapProtocolCheck::Write(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length)
{
    return LBER_SBIOD_WRITE_NEXT(sbiod, buffer, length);
}

}  // namespace Adsi
