/*
 * Per-message context: a log chosen at construction, the sender record and MAPI initialiser made
 * on request, and a body text limit derived from the message size.
 */
#include "processor/CProcessorContext.h"

#include "processor/CDiscardingLogFile.h"

CProcessorContext::CProcessorContext(const CComPtr<IServicesContainer>& services) : m_services(services)
{
    // The result is not checked: only whether m_logger is set afterwards decides between rotating
    // it and the discarding log.
    if (m_services)
        m_services->QueryService(IID_ILogFile, IID_ILogFile, reinterpret_cast<void**>(&m_logger));
    if (m_logger)
        m_logger->RotateIfNeeded();
    else
        m_logger = CreateDiscardingLogFile();
}

CProcessorContext::~CProcessorContext() = default;

CRefCountPtr<AD::CUserAdData> CProcessorContext::CreateSenderAdData(const CStringA& smtpAddress,
                                                                    const CStringW& x500Address)
{
    m_senderAdData = CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData(smtpAddress, x500Address));
    return m_senderAdData;
}

CRefCountPtr<CMAPIInitializer> CProcessorContext::GetMapiInitializer()
{
    if (!m_mapiInitializer)
        m_mapiInitializer = CRefCountPtr<CMAPIInitializer>(new CMAPIInitializer);
    return m_mapiInitializer;
}

size_t CProcessorContext::GetMaxBodyTextSize()
{
    constexpr size_t kFixedShare = 12 * 1024 * 1024;
    // A 32 MiB message gives 1 MiB plus 12 MiB, so 13 MiB; with no size set the limit is 12 MiB.
    return m_messageSize / 32 + kFixedShare;
}
