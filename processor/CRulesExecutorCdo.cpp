#include "processor/CRulesExecutorCdo.h"

#include <algorithm>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CMessageAccessorCdo.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/COriginalFromHeader.h"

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
    KeepOriginalHeaders();
    Save("Failed to save changes on message (2).");
}

void CRulesExecutorCdo::KeepOriginalHeaders()
{
    if (!m_message)
        Com::ThrowComError(E_POINTER);
    // The Subject stays as the rules left it: the message keeps a field
    // nothing set, so it is not read and written back (a copy of a
    // megabytes-long field in UTF-16 and another to compare it with).

    COriginalFromHeader original(m_mailMessage);
    original.Find();
    const CStringA from = original.GetValue();
    // Raw 8-bit text (UTF-8 headers) would be read as ANSI text and written
    // back encoded, garbling the sender's name; the message keeps such a
    // field as it came anyway.
    const bool sevenBit = std::all_of(from.str().begin(), from.str().end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (from.IsEmpty() || !sevenBit)
        return;
    CComBSTR current;
    Com::ThrowIfFailed(m_message->get_From(&current), m_message, IID_IMessage);
    if (Platform::ToNarrow(current.View(), CP_ACP) == from.str())
        return;
    const CComBSTR restored(Platform::ToWide(from.view(), CP_ACP));
    Com::ThrowIfFailed(m_message->put_From(restored), m_message, IID_IMessage);
}
