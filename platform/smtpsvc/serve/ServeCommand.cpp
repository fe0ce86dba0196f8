#include "platform/smtpsvc/serve/ServeCommand.h"

#include <pthread.h>
#include <sysexits.h>

#include <csignal>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/KvFolders.h"
#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"
#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/DeliveryOptions.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/smtpsvc/MallocSettings.h"
#include "platform/smtpsvc/ProblemLog.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/ServeOptions.h"

namespace SmtpSvc {
namespace {

constexpr char kUsage[] =
    "Usage: KvSmtpSvc serve [--listen=ADDRESS:PORT] [--next-hop=ADDRESS:PORT] [--local-domain=DOMAIN...]\n"
    "                       [--instance=N] [--connections=N] [--max-size=BYTES] [--allow-peer=ADDRESS...]\n";

// Threads share this many malloc arenas: each arena keeps its own heap
// between messages, and more of them only multiply what is kept.
constexpr int kMallocArenas = 1;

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

// What one client's messages go through, on that client's thread.
class Connection {
public:
    Connection(const ServeOptions& options, const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher,
               SharedOutput& output)
        : m_output(output), m_problems(m_err, ReportLimiter(ReportLimiter::DefaultStateFile())),
          m_nextHop(options.nextHop),
          m_target(DeliveryTarget::Function([this](const Platform::PickupEnvelope& envelope, std::string_view message,
                                                   std::string& error) {
              return m_nextHop.Send(envelope, message, error);
          })),
          m_deliverer(delivery, dispatcher, m_target, m_out, m_problems)
    {
    }

    SmtpReply Handle(SmtpTransaction& transaction)
    {
        const Platform::PickupEnvelope envelope{transaction.sender, transaction.recipients};
        // The data moves into the shared buffer the delivery hands on without copies.
        const bool delivered =
            m_deliverer.Deliver(envelope, std::make_shared<const std::string>(std::move(transaction.data)),
                                "the message from <" + transaction.sender + ">");
        m_deliverer.DrainPickup();
        m_output.Write(m_out, m_err);
        if (delivered)
            return {250, "Ok: delivered"};
        return {451, "Error: the message could not be processed and delivered, try again later"};
    }

private:
    SharedOutput& m_output;
    std::ostringstream m_out;
    std::ostringstream m_err;
    ProblemLog m_problems;
    NextHop m_nextHop;
    DeliveryTarget m_target;
    MessageDeliverer m_deliverer;
};

}  // namespace

int RunServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && args.front() == "--help") {
        out << kUsage;
        return EX_OK;
    }
    ServeOptions options;
    std::string error;
    if (!ParseServeOptions(args, options, error)) {
        err << "KvSmtpSvc serve: " << error << "\n" << kUsage;
        return EX_USAGE;
    }
    DeliveryOptions delivery;
    delivery.localDomains = options.localDomains;
    delivery.instance = options.instance;
    // One heap for all threads, kept between messages.
    UseResidentMallocSettings();
    LimitMallocArenas(kMallocArenas);

    // The stop signals are taken by this thread alone; every thread started
    // from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string pickupFolder = Platform::GetPickupFolder();
    if (!CreateFolderTree(pickupFolder.c_str()))
        err << "KvSmtpSvc serve: the pickup folder \"" << pickupFolder << "\" cannot be made\n";

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterEventClasses();
    int code = EX_OK;
    {
        SharedOutput output(out, err);
        CPostCategorizeDispatcher dispatcher(options.instance);
        SmtpServer::Settings settings;
        settings.listen = options.listen;
        settings.allowedPeers = options.allowedPeers;
        settings.connections = options.connections;
        settings.limits.maxMessageSize = options.maxSize;
        settings.report = [&output](const std::string& line) {
            std::ostringstream none, problem;
            problem << "KvSmtpSvc: " << line << "\n";
            output.Write(none, problem);
        };
        SmtpServer server(settings, [&](const std::string&) {
            auto connection = std::make_shared<Connection>(options, delivery, dispatcher, output);
            return [connection](SmtpTransaction& transaction) { return connection->Handle(transaction); };
        });
        if (!server.Listen(error)) {
            err << "KvSmtpSvc serve: " << error << "\n";
            code = EX_UNAVAILABLE;
        } else {
            out << "KvSmtpSvc: serving on " << FormatSmtpEndpoint(options.listen) << ", next hop "
                << FormatSmtpEndpoint(options.nextHop) << ", " << options.connections << " connections at a time\n"
                << std::flush;
            std::thread serving([&server] { server.Run(); });
            // Between stop signals: the heap goes back to the system once
            // the service is idle.
            IdleMemoryTrim trim;
            const timespec period{IdleMemoryTrim::kIdlePeriod.count(), 0};
            while (sigtimedwait(&stopSignals, nullptr, &period) < 0)
                trim.Tick();
            out << "KvSmtpSvc: stopping\n" << std::flush;
            server.Stop();
            serving.join();
        }
        dispatcher.ReleaseSinks();
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return code;
}

}  // namespace SmtpSvc
