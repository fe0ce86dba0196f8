#include "platform/smtpsvc/SwitchUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace SmtpSvc {
namespace {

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
    if (status != 0 || !found) {
        error = "there is no user \"" + name + "\"" + (status != 0 ? std::string(": ") + std::strerror(status) : "");
        return false;
    }
    account = {found->pw_name, found->pw_dir ? found->pw_dir : "/", found->pw_uid, found->pw_gid};
    return true;
}

SwitchResult SystemError(const char* what, std::string& error)
{
    error = std::string(what) + " failed: " + std::strerror(errno);
    return SwitchResult::Failed;
}

void TakeEnvironmentOf(const Account& account)
{
    setenv("HOME", account.home.c_str(), 1);
    setenv("USER", account.name.c_str(), 1);
    setenv("LOGNAME", account.name.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
}

bool InGroupZero()
{
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    if (count < 0 || getgroups(count, groups.data()) != count)
        return true;
    return std::find(groups.begin(), groups.end(), 0) != groups.end();
}

// Whether a user other than root may make or remove names in the folder
// `st` describes. The group bits stand for every named user and group of
// an access list too: they are its mask.
std::string OctalMode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool OthersMayWrite(const struct stat& st)
{
    return st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Becomes `account` for good: its groups (all the user's where it has an
// entry, else its own group alone), its ids, and the way back closed.
SwitchResult Become(const Account& account, bool hasEntry, std::string& error)
{
    // Root's group would keep root's files open to it.
    if (account.gid == 0) {
        error = account.name + "'s group is root's (group 0); give it a group of its own";
        return SwitchResult::NotPermitted;
    }
    // Groups first: only root may change them.
    if (hasEntry ? initgroups(account.name.c_str(), account.gid) != 0 : setgroups(1, &account.gid) != 0)
        return SystemError(hasEntry ? "initgroups" : "setgroups", error);
    if (InGroupZero()) {
        setgroups(0, nullptr);
        error = account.name + " is a member of root's group (group 0); take it out of that group";
        return SwitchResult::NotPermitted;
    }
    if (setresgid(account.gid, account.gid, account.gid) != 0)
        return SystemError("setresgid", error);
    if (setresuid(account.uid, account.uid, account.uid) != 0)
        return SystemError("setresuid", error);
    // With every id changed the way back must be closed.
    if (account.uid != 0 && (setuid(0) == 0 || geteuid() == 0)) {
        error = "root privileges could not be given up";
        return SwitchResult::Failed;
    }
    // Root's working folder would stay open to the new user through
    // /proc/PID/cwd of every program this process starts, whatever folders
    // above it keep that user out.
    if (chdir("/") != 0)
        return SystemError("chdir(\"/\")", error);
    TakeEnvironmentOf(account);
    return SwitchResult::Done;
}

}  // namespace

SwitchResult SwitchToUser(const std::string& user, std::string& error)
{
    Account account;
    if (!FindAccount(user, account, error))
        return SwitchResult::NoSuchUser;
    if (account.uid == geteuid())
        return SwitchResult::Done;
    if (geteuid() != 0) {
        error = "only root may become \"" + user + "\"; run it as that user";
        return SwitchResult::NotPermitted;
    }
    return Become(account, true, error);
}

bool BecomeInstallationUser(const std::string& user, const std::string& pickupOsPath, std::string& became,
                            std::string& error)
{
    became.clear();
    if (!user.empty()) {
        if (SwitchToUser(user, error) != SwitchResult::Done)
            return false;
        became = user;
        return true;
    }
    struct stat pickup {};
    if (geteuid() != 0 || stat(pickupOsPath.c_str(), &pickup) != 0 || !OthersMayWrite(pickup))
        return true;
    if (pickup.st_uid == 0) {
        error = "it is root's, but others may write it (mode " + OctalMode(pickup.st_mode) +
                "), and no user is named to become; give it to the service user (chown ordanza:ordanza) or take "
                "the group's and others' write permission away";
        return false;
    }
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(pickup.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        const std::string name = found->pw_name;
        if (SwitchToUser(name, error) != SwitchResult::Done)
            return false;
        became = name;
        return true;
    }
    // An owner without an account: its id, with the folder's group alone.
    const Account owner{"the user " + std::to_string(pickup.st_uid), "/", pickup.st_uid, pickup.st_gid};
    if (Become(owner, false, error) != SwitchResult::Done)
        return false;
    became = owner.name;
    return true;
}

bool BecomeServiceUser(const std::string& user, std::string& error)
{
    if (geteuid() == 0 && user.empty()) {
        error = "started as root; name the user to run as with --user=NAME (for example --user=ordanza)";
        return false;
    }
    if (user.empty())
        return true;
    Account account;
    if (!FindAccount(user, account, error))
        return false;
    if (account.uid == 0) {
        error = "--user=" + user + " is root; name an unprivileged user";
        return false;
    }
    return SwitchToUser(user, error) == SwitchResult::Done;
}

}  // namespace SmtpSvc
