// The executor of a MIME message: each rule's footer goes into the CDO
// message opened on the mail message's content, which is saved back after
// every rule and once more at the end, with the sender's From field as it
// came.
#pragma once

#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "processor/COriginalFromHeader.h"
#include "processor/CRulesExecutor.h"

class CRulesExecutorCdo : public CRulesExecutor {
public:
    CRulesExecutorCdo(const std::vector<CRuleDescBasePtr>& rules, const CRefCountPtr<CProcessorContext>& context,
                      IMailMsgProperties* mailMessage, IMessage* message, IDataSource* dataSource);
    ~CRulesExecutorCdo() override;

    // A rule that raises Error::KvException is logged and skipped; a failed
    // COM call (a save included) leaves as _com_error.
    void Execute() override;
    bool IsAborted() override { return false; }

private:
    // Raises Error::KvExceptionCommon with `failure` for a success code
    // other than S_OK, the COM error for a failure.
    void Save(const char* failure);
    // Raises Error::KvExceptionCommon when the saved message's first From
    // field is not `received`, the first one of the content as it came.
    void KeepOriginalHeaders(const COriginalFromHeader& received);

    IMailMsgProperties* m_mailMessage;
    CComPtr<IMessage> m_message;
    CComPtr<IDataSource> m_dataSource;
};
