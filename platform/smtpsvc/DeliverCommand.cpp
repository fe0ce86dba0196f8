#include "platform/smtpsvc/DeliverCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <vector>

#include "platform/cdo/LineEnds.h"
#include "platform/cdo/PickupFile.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ContentBuffer.h"
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"
#include "platform/smtpsvc/CommandHelp.h"
#include "platform/smtpsvc/DeliveryOptions.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "platform/smtpsvc/MallocSettings.h"
#include "platform/smtpsvc/MessageBytes.h"
#include "platform/smtpsvc/NameText.h"
#include "platform/smtpsvc/PickupQueue.h"
#include "platform/smtpsvc/PickupRetries.h"
#include "platform/smtpsvc/ProblemLog.h"
#include "platform/smtpsvc/ProcessingNote.h"
#include "platform/smtpsvc/SmtpAddress.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/SwitchUser.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Format.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"
#include "platform/fs/NamedFile.h"

namespace SmtpSvc {
namespace {

enum class ReadResult { Read, Missing, Failed };

// `osPath` is the kernel's path, `file` the name shown.
ReadResult ReadOsFile(const std::string& osPath, const std::string& file, std::string& bytes, std::string& error)
{
    const int fd = open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "the message file \"" + file + "\" cannot be read";
        return ReadResult::Missing;
    }
    const bool read = ReadMessageBytes(fd, bytes);
    close(fd);
    if (!read) {
        error = "the message file \"" + file + "\" cannot be read";
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

// A message file root opened before it changed its user (OpenNamedFile),
// or why it could not; `temporary` when that may pass (no descriptor left).
struct OpenedMessage {
    Platform::UniqueFd fd;
    std::string refusal;
    bool temporary = false;
};

// A message file named on the command line (the kernel's form); empty:
// standard input. `opened` is what root's open found.
ReadResult ReadMessage(const std::string& file, const OpenedMessage& opened, std::string& bytes, std::string& error)
{
    if (!opened.refusal.empty()) {
        error = "the message file \"" + EscapeName(file) + "\" cannot be read: " + opened.refusal;
        return opened.temporary ? ReadResult::Failed : ReadResult::Missing;
    }
    if (opened.fd) {
        if (ReadMessageBytes(opened.fd.Get(), bytes))
            return ReadResult::Read;
        error = "the message file \"" + EscapeName(file) + "\" cannot be read";
        return ReadResult::Failed;
    }
    if (file.empty()) {
        if (!ReadMessageBytes(STDIN_FILENO, bytes)) {
            error = std::string("standard input cannot be read: ") + std::strerror(errno);
            return ReadResult::Failed;
        }
        return ReadResult::Read;
    }
    return ReadOsFile(file, EscapeName(file), bytes, error);
}

// The errors the sinks met while they processed `message`, one per line,
// escaped: they may quote the message (a charset's name).
std::vector<std::string> SinkErrors(IMailMsgProperties* message)
{
    std::vector<std::string> errors;
    const std::string text = Platform::GetWholeStringProperty(message, IMMPID_MP_KV_SINK_ERRORS);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            errors.push_back(EscapeName(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return errors;
}

// What became of a message handed on.
enum class Handed { Delivered, NotDelivered, RefusedForGood };
struct Handing {
    Handed handed = Handed::NotDelivered;
    // With Delivered: the recipients refused on their own, who have not got it.
    std::vector<RefusedRecipient> refused;
};

struct DeliveryResult {
    bool delivered = false;
    bool refusedForGood = false;     // the target refused it for good (a 5xx of the next hop)
    bool aborted = false;            // a sink replaced it by held copies in the pickup folder
    std::vector<RefusedRecipient> refused;  // delivered, but not to these
    std::vector<std::string> copies;  // the held pickup files it was replaced by
    ProcessingNote processing;        // kept while the copies are processed
};

// A message a process that ended abnormally was processing is not processed
// again: it may be what ended it.
constexpr char kPassedOnAfterAbnormalEnd[] =
    " was being processed when KvSmtpSvc ended abnormally (it crashed or was killed); it is passed on unchanged, "
    "not processed again";
constexpr char kNotNoted[] =
    "the message cannot be noted as being processed, so a crash while processing it would be repeated on its next "
    "try: ";

// Set aside copies of deliveries that were cut short are kept this long.
constexpr std::chrono::hours kSetAsideKept{24 * 7};

// One message through the event and out.
class MessageDelivery {
public:
    MessageDelivery(const DeliveryOptions& options, CPostCategorizeDispatcher& dispatcher, const DeliveryTarget& target,
                    std::ostream& out, ProblemLog& problems)
        : m_options(options), m_dispatcher(dispatcher), m_target(target), m_out(out), m_problems(problems)
    {
    }

    // One message file (empty: standard input) and then the pickup folder;
    // the exit code for it.
    int DeliverFile(const std::string& file, const OpenedMessage& opened, const Platform::PickupEnvelope& envelope)
    {
        const std::string label = file.empty() ? std::string("the message") : "the message " + EscapeName(file);
        std::string bytes, error;
        switch (ReadMessage(file, opened, bytes, error)) {
        case ReadResult::Read:
            break;
        case ReadResult::Missing:
            m_problems.Error(error);
            return EX_NOINPUT;
        case ReadResult::Failed:
            m_problems.Error(error);
            return EX_TEMPFAIL;
        }
        if (bytes.size() > UINT32_MAX) {
            m_problems.Error(label + " is larger than 4 GB");
            return EX_DATAERR;
        }
        const Handing handing =
            DeliverMessage(envelope, std::make_shared<const std::string>(std::move(bytes)), label);
        DrainPickup();
        return handing.handed == Handed::Delivered ? EX_OK : EX_TEMPFAIL;
    }

    // A message through the event and out: itself, or the copies a sink
    // replaced it by. When it was not delivered no copy of it is left, for
    // the mail server tries it again.
    Handing DeliverMessage(const Platform::PickupEnvelope& envelope, SharedBytes raw, const std::string& label,
                           const std::string& digest = {})
    {
        DeliveryResult result = Deliver(envelope, std::move(raw), label, digest);
        if (!result.aborted)
            return {result.delivered ? Handed::Delivered
                                     : result.refusedForGood ? Handed::RefusedForGood : Handed::NotDelivered,
                    std::move(result.refused)};
        Handing handing{Handed::Delivered, {}};
        const PickupQueue queue(Platform::GetPickupFolder());
        for (const std::string& name : result.copies) {
            if (handing.handed == Handed::Delivered) {
                Handing copy = DeliverCopy(queue, name);
                handing.handed = copy.handed;
                handing.refused.insert(handing.refused.end(), copy.refused.begin(), copy.refused.end());
            }
            queue.Remove(name);
        }
        if (handing.handed != Handed::Delivered) {
            m_problems.Error(label + " was not delivered: its processed copy could not be delivered");
            handing.refused.clear();
        }
        return handing;
    }

    // `raw` as it came: what goes out when processing fails; let go as soon
    // as the processed message is there, so the two are not held together.
    DeliveryResult Deliver(const Platform::PickupEnvelope& envelope, SharedBytes raw, const std::string& label,
                           const std::string& digest)
    {
        DeliveryResult result;
        ProcessingNote processing(*raw, digest);
        if (processing.LeftByAbnormalEnd()) {
            m_problems.Warning(label + kPassedOnAfterAbnormalEnd);
            HandOn(envelope, *raw, label, result);
            return result;
        }
        if (!processing.Failure().empty())
            m_problems.Note(label, kNotNoted + processing.Failure());
        // Lines ending in a bare LF (a file written on this system, Postfix's
        // pipe) end in CR LF while the message is processed: the bytes as
        // they came are not held beside that copy, but made again from it
        // should they go out.
        Cdo::CrLfUndo lineEnds;
        raw = Platform::ToCrLfLineEnds(std::move(raw), &lineEnds);
        CComPtr<IMailMsgProperties> message;
        if (FAILED(Platform::CreateMailMsg(raw, MailEnvelope(envelope), &message))) {
            m_problems.Error(label + ": the message cannot be built");
            return result;
        }
        std::vector<CPostCategorizeDispatcher::SinkCall> calls;
        CPostCategorizeDispatcher::Outcome outcome;
        std::vector<std::string> written;
        {
            // What the sinks resubmit now replaces this message: it is ours
            // to deliver, and nobody else's.
            const Platform::PickupHold hold;
            Platform::TakePickupFilesWritten();
            outcome = m_dispatcher.Fire(message, &calls);
            written = Platform::TakePickupFilesWritten();
        }
        for (const auto& call : calls)
            if (FAILED(call.status))
                m_problems.Note(label, call.error);
        // One report for the errors of one message: they often follow from
        // one cause, which the first of them names.
        const std::vector<std::string> errors = SinkErrors(message);
        if (!errors.empty()) {
            std::string problem = errors.size() == 1 ? "footer processing met an error: " : "footer processing met errors: ";
            for (size_t i = 0; i < errors.size(); ++i)
                problem += (i ? " / " : "") + errors[i];
            m_problems.Note(label, problem);
        }

        SharedBytes content;
        if (outcome == CPostCategorizeDispatcher::Outcome::Processed) {
            DWORD status = 0;
            if (SUCCEEDED(message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status)) && status == MP_STATUS_ABORT_DELIVERY) {
                result.copies = FilesIn(written, Platform::GetPickupFolder());
                if (!result.copies.empty()) {
                    m_out << "KvSmtpSvc: " << label << " was replaced by its processed copy\n";
                    result.aborted = true;
                    result.processing = std::move(processing);
                    return result;
                }
                m_problems.Note(label, "delivery was aborted without a copy in the pickup folder");
                outcome = CPostCategorizeDispatcher::Outcome::Failed;
            } else if (!(content = Platform::GetWholeContent(message))) {
                m_problems.Error(label + ": the processed message cannot be read");
                return result;
            } else {
                raw.reset();
            }
        }
        if (outcome != CPostCategorizeDispatcher::Outcome::Processed) {
            // What a sink may have changed before it failed does not go out.
            content = lineEnds.changed ? std::make_shared<const std::string>(Cdo::UndoLfToCrLf(*raw, lineEnds)) : raw;
            if (outcome == CPostCategorizeDispatcher::Outcome::NoSinks)
                m_problems.Note(label, "no sink is bound on virtual server " + std::to_string(m_options.instance) +
                                           "; the message goes out as it came");
            else
                m_problems.Note(label, "processing failed; the message goes out unchanged");
        }
        processing.Clear();
        HandOn(envelope, *content, label, result);
        return result;
    }

    // `content` out to the target; `result` says how that went.
    void HandOn(const Platform::PickupEnvelope& envelope, const std::string& content, const std::string& label,
                DeliveryResult& result)
    {
        std::string where, error;
        if (!m_target.Deliver(envelope, content, where, error, &result.refusedForGood, &result.refused)) {
            m_problems.Error(label + " was not delivered: " + error);
            return;
        }
        const size_t taken = envelope.recipients.size() - std::min(result.refused.size(), envelope.recipients.size());
        if (result.refused.empty())
            m_out << "KvSmtpSvc: delivered " << label << (where.empty() ? std::string() : " into " + EscapeName(where)) << "\n";
        else if (taken > 0)
            m_out << "KvSmtpSvc: delivered " << label << " to " << taken << " of " << envelope.recipients.size()
                  << " recipients\n";
        result.delivered = true;
    }

    // Every message waiting in the pickup folder whose time has come, until
    // `keepGoing` says no more. One the target cannot take for now is tried
    // again after a delay (PickupRetries); one it refuses for good is set
    // aside as "<name>.refused", and one whose envelope cannot be used as
    // "<name>.bad". Copies held by processes that are gone are set aside
    // first.
    void DrainPickup(const std::function<bool()>& keepGoing = {})
    {
        const PickupQueue queue(Platform::GetPickupFolder());
        const PickupQueue::Listing listing = queue.List(kSetAsideKept);
        for (const PickupQueue::Orphan& orphan : listing.orphans) {
            if (!orphan.error.empty()) {
                m_problems.Error(Platform::FormatString<char>(
                    "pickup file %s: a copy held by process %d, which ended before it delivered it, cannot be kept "
                    "aside (%s); it stays hidden and is not delivered",
                    EscapeName(orphan.name).c_str(), static_cast<int>(orphan.process), orphan.error.c_str()));
                continue;
            }
            m_problems.Warning(Platform::FormatString<char>(
                "pickup file %s: a copy held by process %d, which ended before it delivered it; the mail server "
                "delivers that message again, so the copy is kept aside and deleted after %d days",
                EscapeName(orphan.name).c_str(), static_cast<int>(orphan.process), static_cast<int>(kSetAsideKept.count() / 24)));
        }
        // One for the run (or the resident service): its delays hold from
        // pass to pass, also while the note cannot be written.
        if (!m_retries)
            m_retries.emplace(
                Platform::GetPickupFolder(), [this](const std::string& line) { m_problems.Warning(line); },
                &m_problems.LockWait());
        PickupRetries& retries = *m_retries;
        if (!listing.waiting.empty())
            retries.Load();
        const size_t cap = PickupQueue::LargestFile();
        for (const std::string& name : listing.waiting) {
            if (keepGoing && !keepGoing())
                return;
            std::string claimed;
            if (!retries.IsDue(name) || !queue.Claim(name, claimed))
                continue;  // not yet, or another process took it
            try {
                DrainOne(queue, retries, claimed, name, cap);
            } catch (const std::bad_alloc&) {
                // One file too large for this machine's memory ends no
                // process: it is kept aside, and the others go on.
                m_problems.Error("pickup file " + EscapeName(name) +
                                 ": there is not enough memory to handle it; " +
                                 SetAside(queue, retries, claimed, name, PickupQueue::kBadSuffix, false));
            }
        }
    }

    // A new message or pass of the resident service waits its own bound for locks.
    void RenewLockWait() { m_problems.LockWait().Renew(); }

private:
    // One claimed pickup file through the event and out, or set aside.
    void DrainOne(const PickupQueue& queue, PickupRetries& retries, const std::string& claimed,
                  const std::string& name, size_t cap)
    {
        // Read and handled on this thread's heap, given back once the
        // service is idle as a client's message is.
        MessageActivity activity;
        std::string message;
        Platform::PickupEnvelope envelope;
        std::string fault;
        const PickupRead read = ReadPickupFile(queue, claimed, name, cap, envelope, message, fault);
        activity.Measured(message.size());
        switch (read) {
        case PickupRead::Read:
            break;
        case PickupRead::Unreadable:
            queue.Release(claimed, name);
            return;
        case PickupRead::NotAFile:
        case PickupRead::NoEnvelope:
        case PickupRead::BadEnvelope:
            m_problems.Error("pickup file " + EscapeName(name) + ": " + fault + "; " +
                             SetAside(queue, retries, claimed, name, PickupQueue::kBadSuffix, true));
            return;
        }
        auto bytes = std::make_shared<const std::string>(std::move(message));
        const Handing handing = DeliverMessage(envelope, std::move(bytes), "pickup file " + EscapeName(name));
        switch (handing.handed) {
        case Handed::Delivered:
            if (!handing.refused.empty()) {
                KeepRefused(queue, retries, claimed, name, handing.refused);
                break;
            }
            queue.Remove(claimed);
            retries.Forget(name);
            break;
        case Handed::RefusedForGood:
            m_problems.Error("pickup file " + EscapeName(name) + " was refused for good; " +
                             SetAside(queue, retries, claimed, name, PickupQueue::kRefusedSuffix, true));
            break;
        case Handed::NotDelivered:
            m_problems.Warning("pickup file " + EscapeName(name) + " is tried again " +
                               ReleaseForLater(queue, retries, claimed, name));
            break;
        }
    }

    enum class PickupRead { Read, Unreadable, NotAFile, NoEnvelope, BadEnvelope };

    // The pickup file `file` of `queue` (the kernel's bytes: read as they
    // are, not converted from ANSI once more), shown as `name`; `fault` says
    // what is wrong with one that is no pickup file, is larger than `cap`
    // bytes or has an unusable envelope. Whoever may drop a file there may
    // put a link, a FIFO or another name of a file we may read and they may
    // not there: only a regular file with no other name is read, nothing
    // waits for a writer, and nothing past the cap is read.
    PickupRead ReadPickupFile(const PickupQueue& queue, const std::string& file, const std::string& name,
                              size_t cap, Platform::PickupEnvelope& envelope, std::string& message,
                              std::string& fault)
    {
        const Platform::UniqueFd fd(queue.OpenFile(file));
        struct stat st {};
        if (!fd && (errno == ELOOP || errno == ENXIO)) {
            fault = errno == ELOOP ? "it is a symbolic link, not a file of its own" : "it is no regular file";
            return PickupRead::NotAFile;
        }
        // Another name of a file this user may not read (root's, say) is
        // set aside, not tried again at every pass.
        const bool examined = fd ? fstat(fd.Get(), &st) == 0 : (errno == EACCES && queue.Examine(file, st));
        if (examined && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
            fault = S_ISREG(st.st_mode) ? "it is a file of more than one name (a hard link)"
                                        : "it is no regular file (a FIFO, a device or a folder)";
            return PickupRead::NotAFile;
        }
        const auto tooLarge = [&] {
            fault = Platform::FormatString<char>("it is larger than %u MB (%s), and is not read",
                                                 static_cast<unsigned>(cap >> 20), PickupQueue::kLargestFileValue);
            return PickupRead::NotAFile;
        };
        if (fd && examined && static_cast<unsigned long long>(st.st_size) > cap)
            return tooLarge();
        std::string bytes;
        if (!fd || !ReadMessageBytes(fd.Get(), bytes, cap)) {
            if (fd && errno == EFBIG)
                return tooLarge();
            m_problems.Error("pickup file " + EscapeName(name) + ": it cannot be read: " + std::strerror(errno));
            return PickupRead::Unreadable;
        }
        size_t start = 0;
        if (!Platform::ParsePickupEnvelope(bytes, envelope, start)) {
            fault = "it has no envelope";
            return PickupRead::NoEnvelope;
        }
        // The message moves down in place: no second copy of it is made.
        bytes.erase(0, start);
        message = std::move(bytes);
        fault = PickupEnvelopeFault(envelope);
        return fault.empty() ? PickupRead::Read : PickupRead::BadEnvelope;
    }

    // A held copy `name` of `queue` through the event and out.
    Handing DeliverCopy(const PickupQueue& queue, const std::string& name)
    {
        std::string message, fault;
        Platform::PickupEnvelope envelope;
        const size_t cap = std::max(PickupQueue::LargestFile(), PickupQueue::kLargestHeldCopy);
        switch (ReadPickupFile(queue, name, name, cap, envelope, message, fault)) {
        case PickupRead::Read:
            return DeliverMessage(envelope, std::make_shared<const std::string>(std::move(message)),
                                  "pickup file " + EscapeName(name));
        case PickupRead::Unreadable:
            return {};
        case PickupRead::NotAFile:
        case PickupRead::NoEnvelope:
        case PickupRead::BadEnvelope:
            m_problems.Error("pickup file " + EscapeName(name) + ": " + fault);
            return {};
        }
        return {};
    }

    // Keeps a claimed file out of the queue (PickupQueue::SetAside), and
    // says where for a report line. One that cannot be set aside goes back
    // under its own name when `release` says it may and waits like one that
    // failed for now; else it stays claimed, out of the queue.
    std::string SetAside(const PickupQueue& queue, PickupRetries& retries, const std::string& claimed,
                         const std::string& name, const char* suffix, bool release)
    {
        std::string kept, error;
        if (queue.SetAside(claimed, name, suffix, kept, error)) {
            retries.Forget(name);
            return "kept as " + EscapeName(kept);
        }
        if (!release)
            return "it cannot be set aside (" + error + ") and stays as " + EscapeName(claimed);
        return "it cannot be set aside (" + error + "), so it stays and is tried again " +
               ReleaseForLater(queue, retries, claimed, name);
    }

    // Gives a claimed file back to the queue (PickupQueue::Release) to be
    // tried again after its delay; the words for a report line: "in N
    // seconds", and the name it waits under when a file of its own name came
    // meanwhile.
    static std::string ReleaseForLater(const PickupQueue& queue, PickupRetries& retries, const std::string& claimed,
                                       const std::string& name)
    {
        const std::string released = queue.Release(claimed, name);
        const std::chrono::seconds delay = retries.Deferred(released);
        return Platform::FormatString<char>("in %d seconds", static_cast<int>(delay.count())) +
               (released == name ? std::string() : " (as " + EscapeName(released) + ": its name is taken)");
    }

    // A pickup file (claimed as `claimed`) that went to some of its
    // recipients: those refused for good are kept aside in a file of their
    // own ("<name>.refused"), those refused for now stay in the file, which
    // waits for its next try. The others are in no file any more.
    void KeepRefused(const PickupQueue& queue, PickupRetries& retries, const std::string& claimed,
                     const std::string& name, const std::vector<RefusedRecipient>& refused)
    {
        const std::string shown = "pickup file " + EscapeName(name);
        Platform::PickupEnvelope envelope, forGood, forNow;
        std::string message, fault, goodReplies, nowReplies;
        if (ReadPickupFile(queue, claimed, name, PickupQueue::LargestFile(), envelope, message, fault) !=
            PickupRead::Read) {
            // Released as it is, it would go to the others a second time.
            m_problems.Error(shown + " went to some of its recipients but cannot be read again" +
                             (fault.empty() ? std::string() : ": " + fault) + "; " +
                             SetAside(queue, retries, claimed, name, PickupQueue::kBadSuffix, false));
            return;
        }
        forGood.sender = forNow.sender = envelope.sender;
        for (const RefusedRecipient& recipient : refused) {
            (recipient.forGood ? forGood : forNow).recipients.push_back(recipient.address);
            std::string& replies = recipient.forGood ? goodReplies : nowReplies;
            replies += (replies.empty() ? "<" : ", <") + recipient.address + "> " + recipient.reply;
        }
        std::string kept, error;
        if (!forGood.recipients.empty()) {
            if (queue.Keep(claimed, name, PickupQueue::kRefusedSuffix, Platform::FormatPickupFile(forGood, message),
                           kept, error)) {
                m_problems.Error(shown + " was refused for good for " + goodReplies + "; kept for them as " +
                                 EscapeName(kept));
            } else {
                // Not dropped: tried again with those refused for now.
                m_problems.Error(shown + " was refused for good for " + goodReplies + ", and the file to keep for " +
                                 "them " + error + "; they are tried again");
                forNow.recipients.insert(forNow.recipients.end(), forGood.recipients.begin(),
                                         forGood.recipients.end());
            }
        }
        if (forNow.recipients.empty()) {
            queue.Remove(claimed);
            retries.Forget(name);
            return;
        }
        if (!queue.Rewrite(claimed, Platform::FormatPickupFile(forNow, message), error)) {
            // Released as it is, it would go to the others a second time.
            m_problems.Error(shown + " went to some of its recipients, but the file for the others cannot be " +
                             "rewritten (" + error + "); " +
                             SetAside(queue, retries, claimed, name, PickupQueue::kBadSuffix, false) +
                             ": deliver it to them alone: " + nowReplies);
            return;
        }
        m_problems.Warning(shown + " was refused for now for " + nowReplies + "; tried again for them " +
                           ReleaseForLater(queue, retries, claimed, name));
    }

    // The names of those `paths` that lie in `folder`.
    static std::vector<std::string> FilesIn(const std::vector<std::string>& paths, const std::string& folder)
    {
        std::vector<std::string> names;
        for (const std::string& path : paths) {
            const std::filesystem::path file(Platform::ToOsPath(path));
            std::error_code error;
            if (std::filesystem::equivalent(file.parent_path(), Platform::ToOsPath(folder), error))
                names.push_back(file.filename().string());
        }
        return names;
    }

    MailMsgEnvelope MailEnvelope(const Platform::PickupEnvelope& envelope) const
    {
        MailMsgEnvelope mail;
        mail.senderSmtp = CStringA(envelope.sender.c_str());
        // A directory name makes the sender one of ours: only for a sender
        // of a local domain, and only the one the command line names.
        if (!m_options.senderDn.empty() && envelope.sender == m_options.sender &&
            IsLocalAddress(envelope.sender, m_options.localDomains))
            mail.senderX500 = CStringA(m_options.senderDn.c_str());
        for (const std::string& address : envelope.recipients) {
            MailMsgEnvelopeRecipient recipient;
            recipient.address = CStringA(address.c_str());
            if (IsLocalAddress(address, m_options.localDomains))
                recipient.domain = CStringA(address.substr(address.rfind('@') + 1).c_str());
            mail.recipients.push_back(std::move(recipient));
        }
        return mail;
    }

    const DeliveryOptions& m_options;
    CPostCategorizeDispatcher& m_dispatcher;
    const DeliveryTarget& m_target;
    std::ostream& m_out;
    ProblemLog& m_problems;  // with the run's one bound for the locks it waits for
    std::optional<PickupRetries> m_retries;
};

}  // namespace

struct MessageDeliverer::Impl {
    MessageDelivery delivery;
};

MessageDeliverer::MessageDeliverer(const DeliveryOptions& options, CPostCategorizeDispatcher& dispatcher,
                                   const DeliveryTarget& target, std::ostream& out, ProblemLog& problems)
    : m_impl(new Impl{MessageDelivery(options, dispatcher, target, out, problems)})
{
}

MessageDeliverer::~MessageDeliverer() = default;

bool MessageDeliverer::Deliver(const Platform::PickupEnvelope& envelope, SharedBytes raw, const std::string& label,
                               const std::string& digest)
{
    const MessageActivity activity(raw ? raw->size() : 0);
    m_impl->delivery.RenewLockWait();
    return m_impl->delivery.DeliverMessage(envelope, std::move(raw), label, digest).handed == Handed::Delivered;
}

void MessageDeliverer::DrainPickup(const std::function<bool()>& keepGoing)
{
    m_impl->delivery.RenewLockWait();
    m_impl->delivery.DrainPickup(keepGoing);
}

int RunDeliver(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    UseDeliveryMallocSettings();
    DeliveryOptions options;
    std::string error;
    if (!ParseDeliveryOptions(args, options, error))
        return UsageError(err, "deliver", error);
    const Platform::PickupEnvelope envelope{options.sender, options.recipients};
    const DeliveryTarget target =
        options.command.empty()
            ? DeliveryTarget::Folder(options.outputFolder.empty() ? DeliveryTarget::DefaultFolder() : options.outputFolder)
            : DeliveryTarget::Program(options.command);
    if (!options.command.empty()) {
        std::vector<std::string> arguments;
        if (!DeliveryTarget::BuildArguments(options.command, envelope, arguments, error)) {
            err << "KvSmtpSvc deliver: " << error << "\n";
            return EX_DATAERR;
        }
    }

    // Root works in the installation's folders only as their user: the
    // message files named are opened first, as the user who named them, and
    // never through a link another user may change.
    const std::vector<std::string> files =
        options.inputFiles.empty() ? std::vector<std::string>{std::string()} : options.inputFiles;
    std::vector<OpenedMessage> opened(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (geteuid() == 0 && !files[i].empty()) {
            opened[i].fd = Platform::OpenNamedFile(files[i], opened[i].refusal);
            opened[i].temporary = !opened[i].fd && (errno == EMFILE || errno == ENFILE || errno == ENOMEM);
        }
    // Sinks drop the messages they resubmit there.
    const std::string pickupFolder = Platform::GetPickupFolder();
    std::string became;
    if (!BecomeInstallationUser(std::string(), Platform::ToOsPath(pickupFolder), became, error)) {
        err << "KvSmtpSvc deliver: started as root, it works as the owner of the pickup folder \"" << pickupFolder
            << "\", and cannot: " << error << "\n";
        return EX_TEMPFAIL;
    }
    if (std::string made; !Platform::OpenOrMakeFolder(Platform::ToOsPath(pickupFolder), made))
        err << "KvSmtpSvc deliver: the pickup folder cannot be made or used: " << made << "\n";

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterEventClasses();
    int code = EX_OK;
    {
        ProblemLog problems(err, ReportLimiter(ReportLimiter::DefaultStateFile()));
        CPostCategorizeDispatcher dispatcher(options.instance);
        MessageDelivery delivery(options, dispatcher, target, out, problems);
        for (size_t i = 0; i < files.size(); ++i) {
            const int result = delivery.DeliverFile(files[i], opened[i], envelope);
            if (code == EX_OK)
                code = result;
        }
        dispatcher.ReleaseSinks();
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return code;
}

}  // namespace SmtpSvc
