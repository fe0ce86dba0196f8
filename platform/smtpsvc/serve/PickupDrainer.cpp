#include "platform/smtpsvc/serve/PickupDrainer.h"

#include <algorithm>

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
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
}

void PickupDrainer::Stop()
{
    Finish();
    if (m_thread.joinable())
        m_thread.join();
}

void PickupDrainer::Wake()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
    }
    m_changed.notify_all();
}

bool PickupDrainer::Stopping()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_stopping;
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
    std::chrono::steady_clock::time_point lastPass{};  // long ago: the first wake is taken at once
    for (;;) {
        {
            const auto drainAt = std::chrono::steady_clock::now() + kPeriod;
            const auto wokenAt = lastPass + kLeastWokenGap;
            const auto due = [this, wokenAt] {
                return m_stopping || (m_woken && std::chrono::steady_clock::now() >= wokenAt);
            };
            std::unique_lock<std::mutex> lock(m_lock);
            for (;;) {
                // A connection kept to the next hop is looked at each second
                // and let go once idle: it holds one of the next hop's processes.
                const auto now = std::chrono::steady_clock::now();
                auto wakeAt = m_woken ? std::min(drainAt, wokenAt) : drainAt;
                if (nextHop.IsKept())
                    wakeAt = std::min(wakeAt, now + kIdleLook);
                if (m_changed.wait_until(lock, wakeAt, due) || std::chrono::steady_clock::now() >= drainAt)
                    break;
                lock.unlock();
                nextHop.CloseIdle();
                lock.lock();
            }
            if (m_stopping)
                return;
            m_woken = false;
        }
        lastPass = std::chrono::steady_clock::now();
        deliverer.DrainPickup([this, &out, &err, &write] {
            write(out, err);  // each file's lines as they come
            return !Stopping();
        });
        write(out, err);
    }
}

}  // namespace SmtpSvc
