// Becoming the user a service runs as. Started as root, "serve" becomes the
// user it is told (groups too) before it does anything else and refuses to go
// on as root, for it parses hostile MIME and TNEF for its whole life; "check"
// becomes that user to see the installation with its rights.
#pragma once

#include <string>

namespace SmtpSvc {

enum class SwitchResult { Done, NoSuchUser, NotPermitted, Failed };

// Becomes `user`: its uid, primary and supplementary groups, and HOME, USER
// and LOGNAME of its own (root's environment means nothing to it), working
// in "/" (root's working folder may lie where that user may not look; names
// of the command line are made absolute before). Done at once when the
// process is that user already; only root may become another.
SwitchResult SwitchToUser(const std::string& user, std::string& error);

// Who "deliver" and "check" run as when root starts them: `user` when it is
// named, else the owner of the pickup folder `pickupOsPath` (the service
// user, as the README installs it) when that is not root: root does not work
// by name in folders another user may write. Root stays root only where the
// pickup folder is missing or root's alone (no write for its group or
// others); one that is root's and others may write is refused. `became`
// names the user become (empty: none). False with `error` when that user
// cannot be become. Nobody is become with root's group (0) among its groups.
bool BecomeInstallationUser(const std::string& user, const std::string& pickupOsPath, std::string& became,
                            std::string& error);

// What "serve" does with its --user: as root, `user` must be named and must
// not be root; as another user, `user` is empty or that user.
bool BecomeServiceUser(const std::string& user, std::string& error);

}  // namespace SmtpSvc
