#include "processor/CRulesExecutorCdo.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CMessageAccessorCdo.h"
#include "platform/com/ComError.h"
#include "processor/CDisclaimerInserter.h"

CRulesExecutorCdo::CRulesExecutorCdo(const std::vector<CRuleDescBasePtr>& rules,
                                     const CRefCountPtr<CProcessorContext>& context, IMailMsgProperties* mailMessage,
                                     IMessage* message, IDataSource* dataSource)
    : CRulesExecutor(rules, context), m_mailMessage(mailMessage), m_message(message), m_dataSource(dataSource)
{
}

CRulesExecutorCdo::~CRulesExecutorCdo() = default;

void CRulesExecutorCdo::Save(const char* failure)
{
    if (!m_dataSource)
        Com::ThrowComError(E_POINTER);
    const HRESULT hr = m_dataSource->Save();
    Com::ThrowIfFailed(hr, m_dataSource, IID_IDataSource);
    if (hr != S_OK)
        throw Error::KvExceptionCommon(hr, failure, "RulesExecutorCdo", __LINE__);
}

void CRulesExecutorCdo::Execute()
{
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    // The sender's From field as it came, before any rule saved the message.
    COriginalFromHeader received(m_mailMessage);
    received.Find();
    bool executed = false;
    for (const CRuleDescBasePtr& rule : m_rules) {
        const auto* disclaimer = dynamic_cast<const CRuleDescDisclaimer*>(rule.Get());
        if (!disclaimer)
            continue;
        const CStringA name = disclaimer->GetName();
        logger->WriteInfo("", 0);
        logger->WriteInfo(StrFormat("--- Executing rule '%s' (MIME).", name), 0);
        try {
            {
                const CRefCountPtr<IMessageAccessor> accessor(new CMessageAccessorCdo(m_message));
                CDisclaimerInserter inserter(m_context, accessor, disclaimer);
                inserter.Insert();
            }
            Save("Failed to save changes on message.");
            executed = true;
            m_context->GetStatsEntry().rulesApplied += "[" + name + "]";
            logger->WriteInfo(StrFormat("--- Rule '%s' excecuted.", name), 0);
        } catch (const Error::KvException& e) {
            logger->WriteError(StrFormat("Failed to execute rule '%s'. Error: %s", name, e.GetErrorText()), 0);
        }
    }
    if (!executed)
        return;
    KeepOriginalHeaders(received);
    Save("Failed to save changes on message (2).");
}

void CRulesExecutorCdo::KeepOriginalHeaders(const COriginalFromHeader& received)
{
    // The message's writer copies every field nothing changed byte for byte,
    // and no rule changes the From field: the saved message holds the field
    // as it came. Nothing of it is parsed or decoded to see that: the two
    // fields are compared as plain lines. Should they ever differ, the
    // message is not sent with a sender it did not come with: the error puts
    // back the message as it was received.
    COriginalFromHeader saved(m_mailMessage);
    saved.Find();
    if (saved.IsFound() == received.IsFound() && saved.GetValue() == received.GetValue())
        return;
    throw Error::KvExceptionCommon(E_FAIL, "The footed message's From field is not the one it came with.",
                                   "RulesExecutorCdo", __LINE__);
}
