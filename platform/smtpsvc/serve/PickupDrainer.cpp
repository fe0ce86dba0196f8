#include "platform/smtpsvc/serve/PickupDrainer.h"

#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/smtpsvc/ProblemLog.h"
#include "platform/smtpsvc/serve/NextHop.h"

namespace SmtpSvc {

PickupDrainer::PickupDrainer(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher,
                             SmtpEndpoint nextHop, Output write)
    : m_thread([this, &delivery, &dispatcher, nextHop = std::move(nextHop), write = std::move(write)] {
          Run(delivery, dispatcher, nextHop, write);
      })
{
}

void PickupDrainer::Stop()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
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

void PickupDrainer::Run(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher,
                        const SmtpEndpoint& nextHopEndpoint, const Output& write)
{
    std::ostringstream out, err;
    ProblemLog problems(err, ReportLimiter(ReportLimiter::DefaultStateFile()));
    NextHop nextHop(nextHopEndpoint);
    const DeliveryTarget target = DeliveryTarget::Function(
        [&nextHop](const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error) {
            if (nextHop.Send(envelope, message, error))
                return true;
            if (nextHop.Refusal().code != 0)  // in the next hop's words
                error += ": " + std::to_string(nextHop.Refusal().code) + " " + nextHop.Refusal().text;
            return false;
        },
        [&nextHop] { return nextHop.Refusal().code >= 500 && nextHop.Refusal().code <= 599; });
    MessageDeliverer deliverer(delivery, dispatcher, target, out, problems);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait_for(lock, kPeriod, [this] { return m_woken || m_stopping; });
            if (m_stopping)
                return;
            m_woken = false;
        }
        deliverer.DrainPickup([this, &out, &err, &write] {
            write(out, err);  // each file's lines as they come
            return !Stopping();
        });
        write(out, err);
    }
}

}  // namespace SmtpSvc
