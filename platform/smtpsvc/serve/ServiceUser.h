// The user the resident service runs as. It parses hostile MIME and TNEF
// for its whole life, so started as root it becomes the user it is told
// (groups too) before it does anything else, and refuses to go on as root.
#pragma once

#include <string>

namespace SmtpSvc {

// As root: becomes `user` (its uid, primary group and supplementary groups,
// and HOME, USER and LOGNAME of its own, so nothing of root's environment is
// read later); an empty or root `user` is refused. As another user: `user`
// must be empty or that user. False with the reason when the process cannot
// go on.
bool BecomeServiceUser(const std::string& user, std::string& error);

}  // namespace SmtpSvc
