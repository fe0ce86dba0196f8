// A time limit on what libldap does not limit itself: the TLS handshake
// (ldaps:// or StartTLS) with a server that took the connection and then
// answers nothing. With a network time-out set, libldap 2.5 makes the socket
// non-blocking for the handshake and retries it without waiting, at full
// CPU, for as long as the server stays silent. So every socket libldap
// connects is handed to this object (its connect callback): the socket is
// made to block again, and once the limit is over it is shut down, which
// ends any wait on it with an error. Armed again for every request on a
// kept connection, it also ends a server that stalls in the middle of an
// answer, which a blocking read would wait for without end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <ldap.h>

namespace Adsi {

class LdapProtocolCheck;

class LdapSocketDeadline {
public:
    LdapSocketDeadline();
    ~LdapSocketDeadline();
    LdapSocketDeadline(const LdapSocketDeadline&) = delete;
    LdapSocketDeadline& operator=(const LdapSocketDeadline&) = delete;

    // Sees the sockets `ld` connects from now on; this object must outlive
    // the handle.
    bool Watch(LDAP* ld);
    // Every socket connected from now on also has its first bytes checked
    // by `check`, which must outlive the handle.
    void CheckProtocol(LdapProtocolCheck* check) { m_check = check; }
    // From now until Disarm, a socket connected is shut down `seconds` after
    // it was connected.
    void Arm(int seconds);
    // Ends the watch; whether the limit was reached.
    bool Disarm();
    // Whether the limit of the present watch was reached.
    bool Expired();

private:
    static int Connected(LDAP* ld, Sockbuf* sb, LDAPURLDesc* srv, sockaddr* addr, ldap_conncb* ctx);
    static void Closed(LDAP* ld, Sockbuf* sb, ldap_conncb* ctx);
    void Run();

    ldap_conncb m_callbacks{};
    LdapProtocolCheck* m_check = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    std::chrono::seconds m_limit{0};
    int m_socket = -1;  // connected while armed
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_expired = false;
};

}  // namespace Adsi
