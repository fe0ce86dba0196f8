/*
 * Gives up root for the service. As root it looks up the named account, then sets supplementary
 * groups, group ids and user ids in that order, checks that root cannot be regained, and replaces
 * root's environment. Not started as root, it only checks that the named user is empty or the
 * effective user. Each failure returns false with a reason.
 */
#include "platform/smtpsvc/serve/ServiceUser.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace SmtpSvc {
namespace {

// A copy of the passwd fields, because the entry's strings live in FindAccount's local buffer.
struct Account {
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool FindAccount(const std::string& name, Account& account, std::string& error)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    const int status = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // A zero status with no entry means there is no such user. A nonzero status, such as ERANGE
    // when the entry does not fit 16384 bytes, adds its strerror text.
    if (status != 0 || !found) {
        error = "there is no user \"" + name + "\"" + (status != 0 ? std::string(": ") + std::strerror(status) : "");
        return false;
    }
    // A null home becomes "/".
    account = {found->pw_name, found->pw_dir ? found->pw_dir : "/", found->pw_uid, found->pw_gid};
    return true;
}

// Must run right after the failing call, before anything else changes errno.
std::string SystemError(const char* what)
{
    return std::string(what) + " failed: " + std::strerror(errno);
}

// Root's HOME and runtime folders mean nothing to the new user (and cannot be
// read by it): the user's own take their place.
void TakeEnvironmentOf(const Account& account)
{
    setenv("HOME", account.home.c_str(), 1);
    setenv("USER", account.name.c_str(), 1);
    setenv("LOGNAME", account.name.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

bool BecomeServiceUser(const std::string& user, std::string& error)
{
    if (geteuid() != 0) {
        Account account;
        if (user.empty())
            return true;
        if (!FindAccount(user, account, error))
            return false;
        // Compared by uid, so any name with the effective uid passes.
        if (account.uid != geteuid()) {
            error = "--user=" + user + " needs the service to be started as root";
            return false;
        }
        return true;
    }
    if (user.empty()) {
        error = "started as root; name the user to run as with --user=NAME (for example --user=ordanza)";
        return false;
    }
    Account account;
    if (!FindAccount(user, account, error))
        return false;
    // Refused by uid 0, whatever the account is named.
    if (account.uid == 0) {
        error = "--user=" + user + " is root; name an unprivileged user";
        return false;
    }
    // Groups first: only root may change them.
    if (initgroups(account.name.c_str(), account.gid) != 0) {
        error = SystemError("initgroups");
        return false;
    }
    // The gid must change while the uid is still root, because afterwards setresgid would be
    // refused.
    if (setresgid(account.gid, account.gid, account.gid) != 0) {
        error = SystemError("setresgid");
        return false;
    }
    if (setresuid(account.uid, account.uid, account.uid) != 0) {
        error = SystemError("setresuid");
        return false;
    }
    // With every id changed the way back must be closed.
    if (setuid(0) == 0 || geteuid() == 0) {
        error = "root privileges could not be given up";
        return false;
    }
    // Runs only after the ids have changed; no earlier failure touches the environment.
    TakeEnvironmentOf(account);
    return true;
}

}  // namespace SmtpSvc
