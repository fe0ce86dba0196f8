/*
 * Runs delivery from the pickup folder on a thread the constructor starts, which builds its own
 * NextHop and loops in Run. Each pass first waits in PickupPassSchedule for a wake or the period,
 * meanwhile letting an idle kept next-hop connection go. MessageDeliverer then drains the folder,
 * handing each message to NextHop through a target that reports refused recipients one by one.
 * Finish stops further files, Stop also joins the thread, and the destructor calls Stop.
 */
#include "platform/smtpsvc/serve/PickupDrainer.h"

#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/smtpsvc/ProblemLog.h"
#include "platform/smtpsvc/serve/NextHop.h"

namespace SmtpSvc {

PickupDrainer::PickupDrainer(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher,
                             SmtpEndpoint nextHop, NextHop::Timing timing, Output write)
    : m_thread([this, &delivery, &dispatcher, nextHop = std::move(nextHop), timing, write = std::move(write)] {
          NextHop hop(nextHop, timing);
          Run(delivery, dispatcher, hop, write);
      })
{
}

void PickupDrainer::Finish()
{
    m_schedule.Finish();
}

void PickupDrainer::Stop()
{
    Finish();
    // joinable guards a second Stop, as the destructor's after an explicit one.
    if (m_thread.joinable())
        m_thread.join();
}

void PickupDrainer::Wake()
{
    m_schedule.Wake();
}

void PickupDrainer::Run(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher, NextHop& nextHop,
                        const Output& write)
{
    std::ostringstream out, err;
    ProblemLog problems(err, ReportLimiter(ReportLimiter::DefaultStateFile()));
    const DeliveryTarget target = DeliveryTarget::ForEachRecipient(
        [&nextHop](const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
                   bool& refusedForGood, std::vector<RefusedRecipient>& refused) {
            NextHop::Result result = nextHop.Deliver(envelope, message);
            // No answer for the whole message: only a 5xx refusal marks it refused for good, while
            // a 4xx or code 0 for a fault leaves it to be tried again.
            if (!result.answered) {
                error = result.error;  // the next hop's words quoted on one line
                refusedForGood = result.refusal.code / 100 == 5;
                return false;
            }
            for (const NextHop::RefusedRecipient& recipient : result.refused)
                refused.push_back({recipient.address, QuoteReply(recipient.reply), recipient.reply.code / 100 == 5});
            return true;
        });
    MessageDeliverer deliverer(delivery, dispatcher, target, out, problems);
    // A connection kept to the next hop is looked at each second meanwhile
    // and let go once idle: it holds one of the next hop's processes.
    while (m_schedule.WaitForPass([&nextHop] { return nextHop.IsKept(); }, [&nextHop] { nextHop.CloseIdle(); },
                                  kIdleLook)) {
        deliverer.DrainPickup([this, &out, &err, &write] {
            write(out, err);  // each file's lines as they come
            // Returning false once Finish was called stops the drain after the current file.
            return !m_schedule.Finishing();
        });
        write(out, err);
    }
}

}  // namespace SmtpSvc
