#include "platform/smtpsvc/serve/ServeCommand.h"

#include <pthread.h>
#include <sysexits.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/fs/FolderTree.h"
#include "platform/win32/FileSystem.h"
#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"
#include "platform/smtpsvc/CommandHelp.h"
#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/DeliveryOptions.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/smtpsvc/InstallationCheck.h"
#include "platform/smtpsvc/MallocSettings.h"
#include "platform/smtpsvc/NoteDigest.h"
#include "platform/smtpsvc/ProblemLog.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/serve/NextHopTransaction.h"
#include "platform/smtpsvc/serve/PickupDrainer.h"
#include "platform/smtpsvc/PidFile.h"
#include "platform/smtpsvc/serve/ServeOptions.h"
#include "platform/smtpsvc/SwitchUser.h"

namespace SmtpSvc {
namespace {

// The longest wait for the next hop's reply to MAIL or RCPT.
constexpr std::chrono::seconds kNextHopCommandTime{60};
// How long after a message's end the next hop's answer to it is waited for
// once its final dot went: below the 600 seconds Postfix's SMTP client
// waits for ours (smtp_data_done_timeout). The reply time, if longer.
constexpr std::chrono::seconds kAnswerWindow{540};

// Threads share this many malloc arenas. With one, every allocation of
// every message waits on its one lock (a third of the service's system
// calls were those waits); each arena keeps its own heap between messages,
// so more of them only multiply what is kept.
constexpr int kMallocArenas = 4;

// Lines written by several threads, each message's lines together.
class SharedOutput {
public:
    SharedOutput(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    void Write(std::ostringstream& out, std::ostringstream& err)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_out << out.str() << std::flush;
        m_err << err.str() << std::flush;
        out.str({});
        err.str({});
    }

private:
    std::mutex m_lock;
    std::ostream& m_out;
    std::ostream& m_err;
};

// What one client's messages go through, on that client's thread: the
// client's transaction is the next hop's (NextHopTransaction.h).
class Connection {
public:
    Connection(const ServeOptions& options, const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher,
               SharedOutput& output, PickupDrainer& pickup)
        : m_replyTime(options.replyTime), m_output(output), m_pickup(pickup),
          m_problems(m_err, ReportLimiter(ReportLimiter::DefaultStateFile())),
          m_transaction(options.nextHop, std::min(options.replyTime, kNextHopCommandTime)),
          m_target(DeliveryTarget::Function([this](const Platform::PickupEnvelope& envelope, std::string_view message,
                                                   std::string& error) { return Send(envelope, message, error); })),
          m_deliverer(delivery, dispatcher, m_target, m_out, m_problems)
    {
    }

    SmtpReply Mail(const SmtpTransaction& transaction)
    {
        m_digest.Reset();
        return m_transaction.Begin(transaction.sender,
                                   {transaction.smtpUtf8, transaction.eightBitMime, transaction.declaredSize});
    }

    SmtpReply Recipient(const std::string& recipient) { return m_transaction.AddRecipient(recipient); }

    // The message's note digest is made while the client sends it.
    void Receiving(std::string_view soFar) { m_digest.Update(soFar); }

    void End() { m_transaction.End(); }

    // The client went: what it left unwritten goes out now.
    void Finish()
    {
        m_transaction.End();
        m_output.Write(m_out, m_err);
    }

    // Kept for the next client: its next-hop connection, once idle, is let go.
    bool NextHopIdle() const { return m_transaction.IsIdle(); }
    void CloseIdleNextHop() { m_transaction.CloseIdle(); }

    SmtpReply Handle(SmtpTransaction& transaction)
    {
        const Platform::PickupEnvelope envelope{transaction.sender, transaction.recipients};
        Waiting waiting;
        const auto end = std::chrono::steady_clock::now();
        waiting.deadline = end + m_replyTime;
        waiting.answerDeadline = std::max(waiting.deadline, end + kAnswerWindow);
        waiting.clientGone = transaction.clientGone;
        bool delivered;
        {
            m_waiting = &waiting;
            const struct Done {
                Waiting*& waiting;
                ~Done() { waiting = nullptr; }
            } done{m_waiting};
            // The data moves into the shared buffer the delivery hands on without copies.
            const std::string digest = m_digest.Finish(transaction.data);
            delivered = m_deliverer.Deliver(envelope, std::make_shared<const std::string>(std::move(transaction.data)),
                                            "the message from <" + transaction.sender + ">", digest);
        }
        m_pickup.Wake();  // what the message left there goes on apart from this reply
        m_output.Write(m_out, m_err);
        if (delivered)
            return Accepted(waiting.answer);
        // The next hop's refusal of the whole message, unless part of it went on already.
        const SmtpReply& refusal = waiting.refusal;
        if (refusal.code >= 500 && refusal.code <= 599 && waiting.handedOn == 0)
            return refusal;
        if (refusal.code >= 400 && refusal.code <= 499 && refusal.code != 421)
            return refusal;
        if (!waiting.error.empty())  // within the 512 bytes of a reply line
            return {451, "4.3.0 Error: " + waiting.error.substr(0, 400) + ", try again later"};
        return {451, "4.3.0 Error: the message could not be processed and delivered, try again later"};
    }

private:
    // The client that waits for the reply to its message.
    struct Waiting {
        std::chrono::steady_clock::time_point deadline;        // for the final dot
        std::chrono::steady_clock::time_point answerDeadline;  // for the answer to it
        std::function<bool()> clientGone;
        size_t handedOn = 0;  // copies the next hop took
        SmtpReply answer{0, {}};  // the next hop's to the last copy it took
        SmtpReply refusal{0, {}};
        std::string error;  // why the next hop did not get or take a copy
    };

    // The reply to a message the next hop took: its own (the queue id it
    // names), with an enhanced status code.
    static SmtpReply Accepted(const SmtpReply& answer)
    {
        if (answer.code / 100 != 2)
            return {250, "2.0.0 Ok: delivered"};
        const bool enhanced = answer.text.size() > 2 && answer.text.compare(0, 2, "2.") == 0;
        return {250, enhanced ? answer.text : "2.0.0 " + answer.text};
    }

    bool Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error)
    {
        Waiting& waiting = *m_waiting;
        if (std::chrono::steady_clock::now() >= waiting.deadline) {
            error = "the reply time (" + std::to_string(m_replyTime.count()) + " seconds) ran out before the message "
                    "was handed on";
            m_transaction.Abandon();
        } else if (waiting.clientGone && waiting.clientGone()) {
            error = "the client went away before the message was handed on";
            m_transaction.Abandon();
        } else if (SmtpReply answer{0, {}};
                   m_transaction.Send(envelope, message, waiting.deadline, waiting.answerDeadline, answer, error)) {
            ++waiting.handedOn;
            waiting.answer = answer;
            return true;
        } else {
            waiting.refusal = answer;
        }
        waiting.error = error;
        return false;
    }

    std::chrono::seconds m_replyTime;
    SharedOutput& m_output;
    PickupDrainer& m_pickup;
    std::ostringstream m_out;
    std::ostringstream m_err;
    ProblemLog m_problems;
    NextHopTransaction m_transaction;
    NoteDigest m_digest;  // of the message the client is sending
    DeliveryTarget m_target;
    MessageDeliverer m_deliverer;
    Waiting* m_waiting = nullptr;
};

// Connections kept for the next client when theirs went away: with them
// their next-hop connection (a before-queue proxy opens a connection per
// message, so this saves opening one to the next hop per message as well)
// and what their delivery keeps between messages. Never more than the
// clients served at once. A kept next-hop connection that stays idle is
// closed with QUIT by a thread of the pool, which looks each second: left
// open, it would hold one of the next hop's processes (and leave a time-out
// in its log) until the next hop gave it up.
class ConnectionPool {
public:
    using Make = std::function<std::unique_ptr<Connection>()>;

    explicit ConnectionPool(Make make) : m_make(std::move(make)), m_closer([this] { CloseIdleNextHops(); }) {}
    ~ConnectionPool()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_ending = true;
        }
        m_changed.notify_all();
        m_closer.join();
    }

    // A kept connection, or a new one; back to the pool once let go.
    std::shared_ptr<Connection> Take()
    {
        std::unique_ptr<Connection> connection;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (!m_free.empty()) {
                connection = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!connection)
            connection = m_make();
        return std::shared_ptr<Connection>(connection.release(), [this](Connection* released) noexcept {
            std::unique_ptr<Connection> kept(released);
            try {
                kept->Finish();
                const std::lock_guard<std::mutex> guard(m_lock);
                m_free.push_back(std::move(kept));
            } catch (...) {
                // Not kept: the next client gets a new one.
            }
        });
    }

private:
    static constexpr std::chrono::seconds kLook{1};

    void CloseIdleNextHops()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!m_changed.wait_for(lock, kLook, [this] { return m_ending; })) {
            // Taken out while they say QUIT, so that a client meanwhile
            // neither waits for it nor gets a connection being closed.
            std::vector<std::unique_ptr<Connection>> idle;
            for (auto it = m_free.begin(); it != m_free.end();) {
                if ((*it)->NextHopIdle()) {
                    idle.push_back(std::move(*it));
                    it = m_free.erase(it);
                } else {
                    ++it;
                }
            }
            if (idle.empty())
                continue;
            lock.unlock();
            for (const auto& connection : idle)
                connection->CloseIdleNextHop();
            lock.lock();
            for (auto& connection : idle)
                m_free.push_back(std::move(connection));
        }
    }

    Make m_make;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ending = false;
    std::vector<std::unique_ptr<Connection>> m_free;
    std::thread m_closer;  // last: started once the rest is there
};

}  // namespace

int RunServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ServeOptions options;
    std::string error;
    if (!ParseServeOptions(args, options, error))
        return UsageError(err, "serve", error);
    // Taken while the service may still write where root does (/run), and
    // held until it ends: a second service with the same file stops here.
    PidFile pidFile;
    pid_t running = 0;
    if (!options.pidFile.empty() && !pidFile.Take(options.pidFile, error, running)) {
        err << "KvSmtpSvc serve: " << error << "\n";
        return running > 0 ? EX_UNAVAILABLE : EX_CANTCREAT;
    }
    const struct PidFileRemoval {
        PidFile& file;
        std::ostream& err;
        ~PidFileRemoval()
        {
            std::string error;
            if (!file.Remove(error))
                err << "KvSmtpSvc serve: " << error << "\n";
        }
    } pidFileRemoval{pidFile, err};
    // Before any file is made or read for the service.
    if (!BecomeServiceUser(options.user, error)) {
        err << "KvSmtpSvc serve: " << error << "\n";
        return EX_NOPERM;
    }
    // Found as "KvSmtpSvc check" finds it, instead of on every message.
    if (!CheckInstallationForService(err))
        return EX_CONFIG;
    DeliveryOptions delivery;
    delivery.localDomains = options.localDomains;
    delivery.instance = options.instance;
    // A few heaps for all threads, kept between messages.
    UseResidentMallocSettings();
    LimitMallocArenas(kMallocArenas);

    // The stop signals are taken by this thread alone; every thread started
    // from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);  // a hang-up of the terminal it was started from
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string pickupFolder = Platform::GetPickupFolder();
    if (std::string made; !Platform::OpenOrMakeFolder(Platform::ToOsPath(pickupFolder), made))
        err << "KvSmtpSvc serve: the pickup folder cannot be made or used: " << made << "\n";

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterEventClasses();
    int code = EX_OK;
    {
        SharedOutput output(out, err);
        CPostCategorizeDispatcher dispatcher(options.instance);
        // A pickup file is given as long as a client's message.
        NextHop::Timing pickupTiming;
        pickupTiming.command = std::min(options.replyTime, kNextHopCommandTime);
        pickupTiming.send = options.replyTime;
        pickupTiming.answer = kAnswerWindow;
        PickupDrainer pickup(delivery, dispatcher, options.nextHop, pickupTiming,
                             [&output](std::ostringstream& lines, std::ostringstream& problems) {
                                 output.Write(lines, problems);
                             });
        SmtpServer::Settings settings;
        settings.listen = options.listen;
        settings.allowedPeers = options.allowedPeers;
        settings.connections = options.connections;
        settings.limits = options.limits;
        settings.limits.maxMessageSize = options.maxSize;
        settings.report = [&output](const std::string& line) {
            std::ostringstream none, problem;
            problem << "KvSmtpSvc: " << line << "\n";
            output.Write(none, problem);
        };
        ConnectionPool connections([&] {
            return std::make_unique<Connection>(options, delivery, dispatcher, output, pickup);
        });
        SmtpServer server(settings, [&](const std::string&) {
            const std::shared_ptr<Connection> connection = connections.Take();
            SmtpHandler handler;
            handler.mail = [connection](const SmtpTransaction& transaction) { return connection->Mail(transaction); };
            handler.recipient = [connection](const SmtpTransaction&, const std::string& recipient) {
                return connection->Recipient(recipient);
            };
            handler.message = [connection](SmtpTransaction& transaction) { return connection->Handle(transaction); };
            handler.receiving = [connection](std::string_view soFar) { connection->Receiving(soFar); };
            handler.end = [connection] { connection->End(); };
            return handler;
        });
        if (!server.Listen(error)) {
            err << "KvSmtpSvc serve: " << error << "\n";
            code = EX_UNAVAILABLE;
        } else {
            const SmtpEndpoint bound{options.listen.host, server.Port()};  // the port the system chose for 0
            out << "KvSmtpSvc: serving on " << FormatSmtpEndpoint(bound) << ", next hop "
                << FormatSmtpEndpoint(options.nextHop) << ", " << options.connections << " connections at a time\n"
                << std::flush;
            std::thread serving([&server] { server.Run(); });
            // Between stop signals: the heap goes back to the system once
            // the service is idle, and the pid file is looked at each second.
            IdleMemoryTrim trim;
            auto nextTrim = std::chrono::steady_clock::now() + IdleMemoryTrim::kIdlePeriod;
            const timespec second{1, 0};
            while (sigtimedwait(&stopSignals, nullptr, &second) < 0) {
                if (!pidFile.StillOurs()) {
                    err << "KvSmtpSvc serve: the process id file \"" << options.pidFile
                        << "\" was removed or replaced; the service ends, for a second one may start with it "
                           "unseen\n"
                        << std::flush;
                    code = EX_UNAVAILABLE;
                    break;
                }
                if (std::chrono::steady_clock::now() >= nextTrim) {
                    trim.Tick();
                    nextTrim = std::chrono::steady_clock::now() + IdleMemoryTrim::kIdlePeriod;
                }
            }
            out << "KvSmtpSvc: stopping\n" << std::flush;
            // No pickup file is started while the clients' messages finish.
            pickup.Finish();
            server.Stop();
            serving.join();
        }
        pickup.Stop();
        dispatcher.ReleaseSinks();
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return code;
}

}  // namespace SmtpSvc
