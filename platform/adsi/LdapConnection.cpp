/*
 * Keeps one libldap handle per server URI, opened and bound lazily by Run. Run lets one call
 * through at a time, holds SIGPIPE back, and arms a socket deadline around each operation. Open
 * sets the protocol, time-out, referral and TLS options, watches the handle with the deadline and
 * protocol check, then does StartTLS or the bind. A failed open is stored by RememberFailure and
 * shared through SharedRetryDelays. Later calls return the stored failure until the retry time
 * passes or the settings change. TlsFailure runs a handshake without a certificate check, to tell
 * a refused certificate from a server that cannot be reached.
 */
#include "platform/adsi/LdapConnection.h"

#include <ldap.h>
#include <sasl/sasl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/adsi/BindSecret.h"
#include "platform/adsi/LdapResult.h"
#include "platform/adsi/LdapSocketDeadline.h"
#include "platform/win32/Clock.h"

namespace Adsi {
namespace {

// A peer that closed its end must not kill the process with SIGPIPE: the
// signal is held back on this thread while libldap writes, and a pending one
// is taken away before it is let through again.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Records whether a SIGPIPE was already pending, so that the destructor does not swallow a
        // signal that was not raised during this guard.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        // The old mask is saved so the destructor restores it exactly.
        pthread_sigmask(SIG_BLOCK, &block, &m_old);
    }
    ~SigpipeGuard()
    {
        if (!m_wasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            // sigtimedwait with a zero timeout takes any pending SIGPIPE without waiting, and
            // fails as soon as none is left.
            while (sigtimedwait(&pipe, nullptr, &none) > 0) {
            }
        }
        // The mask is restored only after draining; otherwise a drained SIGPIPE would be delivered
        // at once.
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_old{};
    bool m_wasPending = false;
};

// SASL mechanisms here need no answers: every prompt takes its default.
int SaslDefaults(LDAP*, unsigned, void*, void* prompts)
{
    // The prompt array ends at SASL_CB_LIST_END; a null array is answered with success at once.
    for (auto* prompt = static_cast<sasl_interact_t*>(prompts); prompt && prompt->id != SASL_CB_LIST_END; ++prompt) {
        // A prompt without a default gets the empty string, of length 0.
        const char* answer = prompt->defresult ? prompt->defresult : "";
        prompt->result = answer;
        prompt->len = static_cast<unsigned>(std::strlen(answer));
    }
    return LDAP_SUCCESS;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

LdapConnection::LdapConnection(std::string uri, const DirectoryConfig& config, SharedRetryDelays& shared)
    : m_uri(std::move(uri)),
      m_config(config),
      m_shared(shared),
      m_check(StartsWith(m_uri, "ldaps://"))
{
    m_deadline.CheckProtocol(&m_check);
}

LdapConnection::~LdapConnection()
{
    Close();
}

void LdapConnection::Close()
{
    if (m_ld) {
        SigpipeGuard guard;
        // The unbind may write to a closed socket, hence the guard. Clearing m_ld makes Close
        // idempotent and makes Run reopen.
        ldap_unbind_ext_s(m_ld, nullptr, nullptr);
        m_ld = nullptr;
    }
}

namespace {

// libldap's diagnostic message for the last call on `ld`, when it says
// something (its TLS layer may leave only "(unknown error code)").
std::string Diagnostic(LDAP* ld)
{
    std::string text;
    char* diagnostic = nullptr;
    // The option hands back an allocated copy, which is freed with ldap_memfree.
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
        text = diagnostic;
        ldap_memfree(diagnostic);
    }
    // The placeholder text is dropped, so no message ends with an empty-meaning parenthesis.
    return text == "(unknown error code)" ? std::string() : text;
}

}  // namespace

DirectoryStatus LdapConnection::Failure(int code, const char* what) const
{
    // Built as `what`, the URI, libldap's text for the code, then the diagnostic in parentheses
    // when there is one.
    std::string message = std::string(what) + " " + m_uri + ": " + ldap_err2string(code);
    if (const std::string diagnostic = Diagnostic(m_ld); !diagnostic.empty())
        message += " (" + diagnostic + ")";
    return DirectoryStatus::Error(HresultFromLdap(code), message);
}

DirectoryStatus LdapConnection::TlsFailure(int code, const char* what)
{
    DirectoryStatus status = Failure(code, what);
    // A server that did not answer in time, or not in TLS, is not asked
    // again here.
    if (m_check.Broken())
        return status;
    // Only a connection-level error on a TLS URI, with time still left on the deadline, earns the
    // extra probe. Any other failure keeps the plain message.
    if ((code != LDAP_SERVER_DOWN && code != LDAP_CONNECT_ERROR) || !UsesTls() || m_deadline.Expired() ||
        !HandshakeWithoutCheck())
        return status;
    // The server is there and speaks TLS: its certificate is what failed.
    status.message = std::string(what) + " " + m_uri +
                     ": the server's certificate is not trusted (not signed by the CA of TlsCaFile or of the system, "
                     "expired, or issued for another name)";
    if (const std::string diagnostic = Diagnostic(m_ld); !diagnostic.empty())
        status.message += " (" + diagnostic + ")";
    status.message += ".";
    return status;
}

bool LdapConnection::UsesTls() const
{
    return StartsWith(m_uri, "ldaps://") || (m_config.startTls && StartsWith(m_uri, "ldap://"));
}

bool LdapConnection::HandshakeWithoutCheck() const
{
    // Only the handshake: nothing is sent over this connection, no identity
    // and no search. It has the same time limit as the connection's own.
    LdapSocketDeadline deadline;
    LDAP* probe = nullptr;
    if (ldap_initialize(&probe, m_uri.c_str()) != LDAP_SUCCESS)
        return false;
    const int version = LDAP_VERSION3;
    const timeval network{m_config.networkTimeoutSeconds, 0};
    const timeval operation{m_config.searchTimeoutSeconds, 0};
    // The certificate is not verified, on this probe only; Open itself demands a valid
    // certificate.
    const int never = LDAP_OPT_X_TLS_NEVER;
    // A value of 0 makes NEWCTX build a client TLS context from this handle's options.
    const int newContext = 0;
    bool ready = ldap_set_option(probe, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_OPT_SUCCESS &&
                 ldap_set_option(probe, LDAP_OPT_NETWORK_TIMEOUT, &network) == LDAP_OPT_SUCCESS &&
                 ldap_set_option(probe, LDAP_OPT_TIMEOUT, &operation) == LDAP_OPT_SUCCESS &&
                 ldap_set_option(probe, LDAP_OPT_X_TLS_REQUIRE_CERT, &never) == LDAP_OPT_SUCCESS &&
                 ldap_set_option(probe, LDAP_OPT_X_TLS_NEWCTX, &newContext) == LDAP_OPT_SUCCESS &&
                 deadline.Watch(probe);
    if (ready) {
        deadline.Arm(m_config.searchTimeoutSeconds);
        ready = (StartsWith(m_uri, "ldaps://") ? ldap_connect(probe) : ldap_start_tls_s(probe, nullptr, nullptr)) ==
                LDAP_SUCCESS;
        // A probe that ran past its deadline counts as failed even if the handshake reported
        // success.
        ready = !deadline.Disarm() && ready;
    }
    // The probe handle is released on every path after a successful ldap_initialize, even when
    // option setup failed.
    ldap_unbind_ext_s(probe, nullptr, nullptr);
    return ready;
}

DirectoryStatus LdapConnection::Open()
{
    // The scheme is checked before libldap sees the URI, so the message names the schemes
    // accepted.
    if (!StartsWith(m_uri, "ldap://") && !StartsWith(m_uri, "ldaps://") && !StartsWith(m_uri, "ldapi://"))
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_PARAM_ERROR),
                                      "Directory server URI '" + m_uri + "' is not ldap://, ldaps:// or ldapi://.");
    int rc = ldap_initialize(&m_ld, m_uri.c_str());
    if (rc != LDAP_SUCCESS) {
        // m_ld is cleared so that Close finds nothing to unbind.
        m_ld = nullptr;
        return Failure(rc, "Cannot use");
    }
    const int version = LDAP_VERSION3;
    const timeval network{m_config.networkTimeoutSeconds, 0};
    const timeval operation{m_config.searchTimeoutSeconds, 0};
    // DEMAND makes the handshake fail on an unverifiable certificate; TlsFailure later tells that
    // case apart.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    // Referrals stay with us: following them would bind elsewhere anonymously.
    if ((rc = ldap_set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version)) != LDAP_OPT_SUCCESS ||
        (rc = ldap_set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF)) != LDAP_OPT_SUCCESS ||
        (rc = ldap_set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &network)) != LDAP_OPT_SUCCESS ||
        (rc = ldap_set_option(m_ld, LDAP_OPT_TIMEOUT, &operation)) != LDAP_OPT_SUCCESS ||
        (rc = ldap_set_option(m_ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand)) != LDAP_OPT_SUCCESS)
        return Failure(rc, "Cannot set up");
    const std::pair<int, const std::string*> files[] = {{LDAP_OPT_X_TLS_CACERTFILE, &m_config.tlsCaFile},
                                                         {LDAP_OPT_X_TLS_CERTFILE, &m_config.tlsCertFile},
                                                         {LDAP_OPT_X_TLS_KEYFILE, &m_config.tlsKeyFile}};
    // A connection without TLS needs none of its files.
    for (const auto& [option, file] : files)
        if (UsesTls() && !file->empty() && (rc = ldap_set_option(m_ld, option, file->c_str())) != LDAP_OPT_SUCCESS)
            return Failure(rc, "Cannot set up TLS for");
    const int newContext = 0;
    // NEWCTX comes after the file options so that the new TLS context is built with them.
    if (UsesTls() && (rc = ldap_set_option(m_ld, LDAP_OPT_X_TLS_NEWCTX, &newContext)) != LDAP_OPT_SUCCESS)
        return Failure(rc, "Cannot set up TLS for");
    if (!m_deadline.Watch(m_ld))
        return Failure(LDAP_LOCAL_ERROR, "Cannot set up");
    // The connection, its TLS handshake and the bind: as long as a search.
    m_deadline.Arm(m_config.searchTimeoutSeconds);
    DirectoryStatus status;
    if (m_config.startTls && StartsWith(m_uri, "ldap://") &&
        (rc = ldap_start_tls_s(m_ld, nullptr, nullptr)) != LDAP_SUCCESS)
        status = TlsFailure(rc, "Cannot start TLS with");
    else
        status = Bind();
    // The protocol check is judged before the time-out and the status: a server that answers in
    // another protocol is reported as such, even if the wait for it also expired.
    const bool expired = m_deadline.Disarm();
    if (m_check.Broken())
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_PROTOCOL_ERROR),
                                      "Directory server " + m_uri + " does not speak " +
                                          (StartsWith(m_uri, "ldaps://") ? "TLS" : "LDAP") + ": it answered \"" +
                                          m_check.Seen() + "\".");
    if (expired)
        return TimedOut();
    return status;
}

DirectoryStatus LdapConnection::TimedOut() const
{
    return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_TIMEOUT),
                                  "Directory server " + m_uri + " did not answer within " +
                                      std::to_string(m_config.searchTimeoutSeconds) + " s (SearchTimeout).");
}

DirectoryStatus LdapConnection::CheckTlsFiles() const
{
    if (!UsesTls())
        return {};
    const std::pair<const char*, const std::string*> files[] = {{"TlsCaFile", &m_config.tlsCaFile},
                                                                {"TlsCertFile", &m_config.tlsCertFile},
                                                                {"TlsKeyFile", &m_config.tlsKeyFile}};
    for (const auto& [name, file] : files)
        if (!file->empty() && ::access(file->c_str(), R_OK) != 0)
            return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                                          std::string("No TLS connection to ") + m_uri + ": the file '" + *file +
                                              "' of the registry value " + name +
                                              " cannot be read: " + std::strerror(errno) + ".");
    return {};
}

DirectoryStatus LdapConnection::Bind()
{
    int rc = LDAP_SUCCESS;
    switch (m_config.bindMethod) {
    case BindMethod::Anonymous: {
        // Also the first round trip: a server that is not there fails here.
        berval none{0, nullptr};
        // A simple bind with a null DN and empty credentials.
        rc = ldap_sasl_bind_s(m_ld, nullptr, LDAP_SASL_SIMPLE, &none, nullptr, nullptr, nullptr);
        break;
    }
    case BindMethod::Simple: {
        const bool encrypted = StartsWith(m_uri, "ldaps://") || StartsWith(m_uri, "ldapi://") ||
                               (m_config.startTls && StartsWith(m_uri, "ldap://"));
        if (!encrypted)
            return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_CONFIDENTIALITY_REQUIRED),
                                          "The bind password is sent over TLS only: use ldaps:// or StartTls for " +
                                              m_uri + ".");
        // The password is read again at every bind, and only after the connection is known to be
        // protected.
        BindSecret secret;
        DirectoryStatus status = secret.Read(m_config.passwordFile);
        if (status.Failed())
            return status;
        // `secret` lives until the end of this case, which outlasts the synchronous bind that
        // points into it.
        berval password{static_cast<ber_len_t>(secret.Text().size()), const_cast<char*>(secret.Text().data())};
        rc = ldap_sasl_bind_s(m_ld, m_config.bindDn.c_str(), LDAP_SASL_SIMPLE, &password, nullptr, nullptr, nullptr);
        break;
    }
    case BindMethod::Gssapi:
    case BindMethod::External:
        // LDAP_SASL_QUIET with SaslDefaults: no interactive prompting takes place.
        rc = ldap_sasl_interactive_bind_s(m_ld, nullptr, m_config.bindMethod == BindMethod::Gssapi ? "GSSAPI" : "EXTERNAL",
                                          nullptr, nullptr, LDAP_SASL_QUIET, SaslDefaults, nullptr);
        break;
    }
    if (rc != LDAP_SUCCESS)
        return TlsFailure(rc, "Cannot bind to");
    return {};
}

DirectoryStatus LdapConnection::Run(const std::function<int(LDAP*)>& operation)
{
    // m_ld and the failure state are shared, so calls on one connection take turns.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The guard covers Open, the operation and Close alike.
    SigpipeGuard guard;
    // A second pass happens only after a kept handle turned out to be dead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_ld != nullptr;
        if (!m_ld) {
            const uint64_t now = Platform::GetClock().ProcessMilliseconds();
            // A TLS file or password file mended in place counts at once.
            if (m_lastFailure.Failed() && now < m_retryAt && ConnectionSettings(m_uri, m_config) == m_failedWith)
                return m_lastFailure;
            // A TLS file problem is checked on every reconnect and never stored.
            if (DirectoryStatus files = CheckTlsFiles(); files.Failed())
                return files;
            if (NotedElsewhere())
                return m_lastFailure;
            DirectoryStatus status = Open();
            if (status.Failed()) {
                // Close discards a half-set-up handle, for example one that connected but failed
                // to bind.
                Close();
                RememberFailure(status);
                return status;
            }
            // On success the stored failure is cleared, and any shared note is withdrawn so other
            // processes try again.
            m_lastFailure = DirectoryStatus();
            if (m_noted) {
                m_shared.Forget(m_uri);
                m_noted = false;
            }
        }
        // Every read of the answer has the time limit: a server that stalls
        // in the middle of it is given up.
        m_deadline.Arm(m_config.searchTimeoutSeconds);
        const int rc = operation(m_ld);
        // Disarm reports expiry. The handle is then closed, since the state of the exchange with
        // the server is unknown.
        if (m_deadline.Disarm()) {
            Close();
            const DirectoryStatus status = TimedOut();
            RememberFailure(status);
            return status;
        }
        if (rc == LDAP_SUCCESS)
            return {};
        DirectoryStatus status = Failure(rc, "Directory request to");
        const bool down = rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR;
        // Other LDAP errors, such as a missing entry, keep the connection and are not stored.
        if (!down && rc != LDAP_TIMEOUT)
            return status;
        Close();
        // Only a kept connection that died since its last use is tried again
        // at once. A server that hangs is not asked again for the retry
        // delay, as one that cannot be reached: every message would wait out
        // the time-outs anew.
        if (!(down && reused)) {
            RememberFailure(status);
            return status;
        }
    }
    return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN), "Directory server " + m_uri + " is down.");
}

bool LdapConnection::NotedElsewhere()
{
    const std::string settings = ConnectionSettings(m_uri, m_config);
    const std::optional<SharedRetryDelays::Noted> noted = m_shared.Find(m_uri, settings);
    // m_noted is set for any note found, even one ignored below, so that a later success calls
    // Forget.
    m_noted = noted.has_value();
    // A delay longer than ours comes from a clock set back or another
    // setting, and one noted with other settings holds no more.
    if (!noted || !noted->sameSettings || noted->secondsLeft <= 0 || noted->secondsLeft > m_config.retryDelaySeconds)
        return false;
    m_lastFailure = noted->failure;
    m_failedWith = settings;
    // The remaining seconds are converted onto this process's own clock.
    m_retryAt = Platform::GetClock().ProcessMilliseconds() + static_cast<uint64_t>(noted->secondsLeft) * 1000;
    return true;
}

void LdapConnection::RememberFailure(const DirectoryStatus& status)
{
    m_lastFailure = status;
    // For example, "...(diag)" gets a "." and then " Not tried again for 30 s.".
    if (!m_lastFailure.message.empty() && m_lastFailure.message.back() != '.')
        m_lastFailure.message += '.';
    m_lastFailure.message += " Not tried again for " + std::to_string(m_config.retryDelaySeconds) + " s.";
    // With a delay of 0, m_retryAt is now, so the next call's `now < m_retryAt` fails and the
    // server is tried again at once.
    m_retryAt = Platform::GetClock().ProcessMilliseconds() + static_cast<uint64_t>(m_config.retryDelaySeconds) * 1000;
    m_failedWith = ConnectionSettings(m_uri, m_config);
    m_shared.Note(m_uri, m_failedWith, m_lastFailure, m_config.retryDelaySeconds);
    // m_noted is set only when the delay is positive and a retry state file is configured; only
    // then does a later success call Forget.
    m_noted = m_config.retryDelaySeconds > 0 && !m_config.retryStateFile.empty();
}

}  // namespace Adsi
