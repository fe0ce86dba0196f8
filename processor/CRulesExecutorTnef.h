// The executor of a message whose content is a TNEF stream: the stream is
// rewritten once per rule (each rule works on the previous rule's output),
// the rebuilt message is resubmitted as a new message, and the received one
// is not delivered. A system message stops the road: nothing is resubmitted
// and the received message goes on unchanged. Any failure leaves the
// received message as it came, to be delivered, with the error in the log.
#pragma once

#include "base/CRefCountPtr.h"
#include "message/CInetMailHeader.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "processor/CRulesExecutor.h"
#include "rules/CStrVectorT.h"

class CRulesExecutorTnef : public CRulesExecutor {
public:
    // `recipients` are the envelope recipients; the copy goes to them.
    CRulesExecutorTnef(const std::vector<CRuleDescBasePtr>& rules, const CRefCountPtr<CProcessorContext>& context,
                       IMailMsgProperties* mailMessage, const CRefCountPtr<CInetMailHeader>& header,
                       const CStrVector& recipients);
    ~CRulesExecutorTnef() override;

    // Lets nothing out: errors are logged.
    void Execute() override;
    // A system message was found.
    bool IsAborted() override { return m_aborted; }

private:
    void RunRules();
    // Raises Error::KvExceptionText with the submission's failure.
    void Resubmit(CRefCountPtr<KvMemoryBuffer> data);

    IMailMsgProperties* m_mailMessage;
    CRefCountPtr<CInetMailHeader> m_header;
    CStrVector m_recipients;
    bool m_aborted = false;
};
