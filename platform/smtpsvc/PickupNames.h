// The names the pickup folder's files take from a pickup file's name: its
// claim, and what it is kept aside as. A name near the file system's limit
// on a name is shortened; a shortened name carries a short digest of the
// whole one, so two names that start alike never shorten to one, and any
// number that tells copies of one name apart is kept whole.
#pragma once

#include <string>
#include <string_view>

namespace SmtpSvc {

// `name` with `tag` put in front of its ".eml" (or at its end, without one),
// and room left for `room` more bytes within the limit on a name. A name too
// long for that is cut before the tag (never inside a UTF-8 sequence) and
// gets a digest of the whole name there.
std::string FitPickupName(std::string_view name, std::string_view tag, size_t room);

// How many names are tried for one file set aside before it is given up.
inline constexpr unsigned kSetAsideNameTries = 110;

// The name try `attempt` (from 0, below kSetAsideNameTries) keeps `name`
// under, `suffix` (".bad", ...) at its end: "<name><suffix>", then
// "<stem>.2.eml<suffix>" ... "<stem>.100.eml<suffix>", then names with this
// process's id and the time that no other process makes.
std::string SetAsideName(std::string_view name, std::string_view suffix, unsigned attempt);

}  // namespace SmtpSvc
