/*
 * Runs footer rules on a TNEF message by rebuilding it. RunRules extracts the TNEF data and passes
 * it through one stream copier per disclaimer rule, each taking the previous output. Resubmit then
 * sends the result as a new message to the recipients given at construction. Execute marks the
 * received message to abort delivery, and logs any error instead of raising it. A copier that
 * aborts ends the chain with nothing resubmitted.
 */
#include "processor/CRulesExecutorTnef.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CMailSenderEx.h"
#include "message/tnef/KvTnefStreamCopierEx.h"
#include "platform/com/ComError.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/CTnefDataExtractor.h"

CRulesExecutorTnef::CRulesExecutorTnef(const std::vector<CRuleDescBasePtr>& rules,
                                       const CRefCountPtr<CProcessorContext>& context, IMailMsgProperties* mailMessage,
                                       const CRefCountPtr<CInetMailHeader>& header, const CStrVector& recipients)
    : CRulesExecutor(rules, context), m_mailMessage(mailMessage), m_header(header), m_recipients(recipients)
{
}

CRulesExecutorTnef::~CRulesExecutorTnef() = default;

void CRulesExecutorTnef::Execute()
{
    // With no rules nothing is extracted or sent, and the received message keeps its status.
    if (m_rules.empty())
        return;
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    try {
        RunRules();
        // A failure in RunRules, Resubmit included, jumps to the catches, so the received message
        // keeps its status.
        if (!m_aborted) {
            // Its rebuilt copy is on its way: the received message must not
            // go out as well.
            const HRESULT hr = m_mailMessage->PutDWORD(IMMPID_MP_MESSAGE_STATUS, MP_STATUS_ABORT_DELIVERY);
            if (FAILED(hr))
                logger->WriteError(StrFormat("The received message could not be kept from delivery (error %x); it "
                                             "goes out beside its rebuilt copy.",
                                             static_cast<uint32_t>(hr)),
                                   0);
        }
    } catch (const Error::KvException& e) {
        logger->WriteError(StrFormat("Error while processing rules: '%s'", e.GetErrorText()), 0);
    } catch (...) {
        logger->WriteError("Unknown error while processing rules.", 0);
    }
}

void CRulesExecutorTnef::RunRules()
{
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    // The size bounds body text through GetMaxBodyTextSize; without content the earlier size
    // stays, 0 at first, which gives a 12 MiB limit.
    if (const SharedBytes content = Platform::GetWholeContent(m_mailMessage))
        m_context->SetMessageSize(content->size());
    CRefCountPtr<KvMemoryBuffer> data = CTnefDataExtractor(m_mailMessage, *m_header).Extract();
    // Counted once the copy is on its way: a message that goes out as it
    // came has had no rule applied.
    CStringA applied;
    for (const CRuleDescBasePtr& rule : m_rules) {
        const auto* disclaimer = dynamic_cast<const CRuleDescDisclaimer*>(rule.Get());
        if (!disclaimer)
            continue;
        const CStringA name = disclaimer->GetName();
        logger->WriteInfo("", 0);
        logger->WriteInfo(StrFormat("--- Executing rule '%s' (TNEF).", name), 0);
        KvTnefStreamCopierEx copier(data, *m_context,
                                    [this, disclaimer](const CRefCountPtr<IMessageAccessor>& accessor) {
                                        CDisclaimerInserter inserter(m_context, accessor, disclaimer);
                                        inserter.Insert();
                                    });
        copier.Proceed();
        if (copier.IsAborted()) {
            m_aborted = true;
            logger->WriteInfo(StrFormat("--- Rule '%s' and all following rules aborted.", name), 0);
            return;
        }
        // The next rule works on this rule's footed output, so footers accumulate.
        data = copier.GetOutput();
        applied += "[" + name + "]";
        logger->WriteInfo(StrFormat("--- Rule '%s' excecuted.", name), 0);
    }
    // Reached also when no rule was a disclaimer: the extracted data is then sent unchanged and
    // applied stays empty.
    Resubmit(std::move(data));
    // Added only after Send returns, so a failed submission counts no rule.
    m_context->GetStatsEntry().rulesApplied += applied;
}

void CRulesExecutorTnef::Resubmit(CRefCountPtr<KvMemoryBuffer> data)
{
    // Each failure is rethrown as KvExceptionText with its details, which Execute's first catch
    // logs.
    try {
        // One byte less than the buffer is offered, so a filled buffer keeps its final zero; the
        // call's result is not checked.
        char sender[1024] = {};
        m_mailMessage->GetStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, sizeof sender - 1, sender);
        CMailSenderEx mailSender(m_header, std::move(data), m_context->GetLogger(), m_context->GetServicesContainer(), sender,
                                 m_recipients);
        mailSender.Send();
    } catch (const _com_error& e) {
        throw Error::KvExceptionText(StrFormat("Failed to submit message to smtp server. '%s' - '%s' - '%s'",
                                               CStringA(e.Description()), e.ErrorMessage(), CStringA(e.Source())));
    } catch (const Error::KvException& e) {
        throw Error::KvExceptionText(StrFormat("Failed to submit message to smtp server. '%s' '%s', %d",
                                               e.GetErrorText(), e.GetSourceFile(), e.GetLine()));
    } catch (...) {
        throw Error::KvExceptionText("Unknown error while sumbitting message to smtp server.");
    }
}
