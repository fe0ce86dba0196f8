// "KvSmtpSvc deliver": one message (options in DeliveryOptions.h) through the
// post-categorize event and out to its target, then every message waiting in
// the pickup folder the same way. Several message files are delivered one
// after the other in the same way, with the sinks kept between them.
//
// Exit codes follow sysexits: 0 when the message was delivered, which is
// also the case when processing failed and the message went out unchanged
// (a non-zero code after delivery would make the mail server deliver it a
// second time or bounce it); 75 (temporary failure) when it could not be
// delivered, so the mail server keeps it and tries again; 64 for a wrong
// command line, 66 for a message file that cannot be read and 65 for an
// envelope the delivery program could misread. In a batch, the code of the
// first message that was not delivered.
//
// Every problem goes to standard error and to the system log (ProblemLog.h):
// behind a mail server standard error is read only when the command fails,
// and a message that went out unchanged is no failure.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cdo/PickupFile.h"
#include "platform/com/ContentBuffer.h"

namespace SmtpSvc {

class CPostCategorizeDispatcher;
class DeliveryTarget;
class ProblemLog;
struct DeliveryOptions;

// `args` follows the command name. Progress goes to `out`, problems to `err`.
int RunDeliver(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same delivery for a caller that keeps the sinks loaded and hands over
// one message at a time (the resident service). `options` gives the local
// domains and the sender's directory name; the references must outlive it.
// Not shared between threads: one per thread, over one dispatcher.
class MessageDeliverer {
public:
    MessageDeliverer(const DeliveryOptions& options, CPostCategorizeDispatcher& dispatcher,
                     const DeliveryTarget& target, std::ostream& out, ProblemLog& problems);
    ~MessageDeliverer();
    MessageDeliverer(const MessageDeliverer&) = delete;
    MessageDeliverer& operator=(const MessageDeliverer&) = delete;

    // True when the message, or every copy a sink replaced it by, was
    // delivered; false leaves no copy of it behind. `label` names it in
    // reports; `digest`, when not empty, is its NoteDigest made while it arrived.
    bool Deliver(const Platform::PickupEnvelope& envelope, SharedBytes raw, const std::string& label,
                 const std::string& digest = {});
    // Every message waiting in the pickup folder whose time has come (see
    // PickupRetries), until `keepGoing` (when given) says no more.
    void DrainPickup(const std::function<bool()>& keepGoing = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace SmtpSvc
