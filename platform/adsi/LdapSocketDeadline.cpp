/*
 * Puts a time limit on each socket libldap connects, using a watchdog thread per Arm. Watch
 * registers the connect callbacks. Connected makes the socket blocking, optionally adds the
 * protocol check, and records the socket with a deadline counted from the connection. Run sleeps
 * on the condition variable and shuts the socket down once the deadline passes. Disarm stops and
 * joins the thread and reports whether that happened. All shared state is guarded by the one
 * mutex.
 */
#include "platform/adsi/LdapSocketDeadline.h"

#include <fcntl.h>
#include <sys/socket.h>

#include "platform/adsi/LdapProtocolCheck.h"

namespace Adsi {

LdapSocketDeadline::LdapSocketDeadline()
{
    m_callbacks.lc_add = &LdapSocketDeadline::Connected;
    m_callbacks.lc_del = &LdapSocketDeadline::Closed;
    m_callbacks.lc_arg = this;
}

LdapSocketDeadline::~LdapSocketDeadline()
{
    Disarm();
}

bool LdapSocketDeadline::Watch(LDAP* ld)
{
    return ldap_set_option(ld, LDAP_OPT_CONNECT_CB, &m_callbacks) == LDAP_OPT_SUCCESS;
}

void LdapSocketDeadline::Arm(int seconds)
{
    // Joins any earlier thread first, so at most one Run thread exists.
    Disarm();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = std::chrono::seconds(seconds);
    m_armed = true;
    m_expired = false;
    // For example, Arm(10) with a socket connected at 3 s gives a shutdown at 13 s; with no new
    // connection, at 10 s.
    m_deadline = std::chrono::steady_clock::now() + m_limit;  // for a socket already connected
    m_thread = std::thread([this] { Run(); });
}

// Clears the flag under the lock and wakes Run, then joins it. The expiry then read stays as it is
// until the next Arm.
bool LdapSocketDeadline::Disarm()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_expired;
}

bool LdapSocketDeadline::Expired()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_expired;
}

// With no socket it waits without limit for a connection or for Disarm. A connection that moves
// the deadline wakes it, and the loop waits again for the new deadline.
void LdapSocketDeadline::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_armed) {
        if (m_socket < 0) {
            m_changed.wait(lock);
        } else if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && m_socket >= 0 &&
                   std::chrono::steady_clock::now() >= m_deadline) {
            // Under the lock: libldap closes the socket (and its number may
            // be taken again) only after Closed has run.
            ::shutdown(m_socket, SHUT_RDWR);
            // Returns after one shutdown, so later sockets go unwatched until the next Arm.
            m_expired = true;
            return;
        }
    }
}

int LdapSocketDeadline::Connected(LDAP* ld, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* ctx)
{
    auto* self = static_cast<LdapSocketDeadline*>(ctx->lc_arg);
    ber_socket_t socket = -1;
    ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &socket);
    // If the check cannot be installed, the callback returns -1 and the socket is never recorded.
    if (self->m_check && !self->m_check->Install(sb))
        return -1;
    // The connection is made: without a network time-out the handshake
    // waits on a blocking socket instead of spinning.
    const timeval none{-1, 0};
    // Clears the network time-out, {-1, 0}, for this handle, and the next lines switch the socket
    // back to blocking.
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &none);
    const int flags = fcntl(socket, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_socket = socket;
        self->m_deadline = std::chrono::steady_clock::now() + self->m_limit;
    }
    self->m_changed.notify_all();
    return 0;
}

void LdapSocketDeadline::Closed(LDAP*, Sockbuf*, ldap_conncb* ctx)
{
    auto* self = static_cast<LdapSocketDeadline*>(ctx->lc_arg);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Under the lock, so Run never shuts down a number that has already been given back. Run then
    // returns to its unlimited wait.
    self->m_socket = -1;
}

}  // namespace Adsi
