// Runs the selected rules on one message. One executor per message form:
// CRulesExecutorCdo for MIME; a TNEF message has its own.
#pragma once

#include <vector>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "processor/CProcessorContext.h"
#include "rules/CRuleDescBase.h"

class CRulesExecutor : public CRefCountedT<FreeThreadedModel> {
public:
    CRulesExecutor(const std::vector<CRuleDescBasePtr>& rules, const CRefCountPtr<CProcessorContext>& context)
        : m_context(context), m_rules(rules)
    {
    }
    ~CRulesExecutor() override = default;

    virtual void Execute() = 0;
    // True when the message must not be delivered or counted after Execute.
    virtual bool IsAborted() = 0;

protected:
    CRefCountPtr<CProcessorContext> m_context;
    std::vector<CRuleDescBasePtr> m_rules;
};

using CRulesExecutorPtr = CRefCountPtr<CRulesExecutor>;
