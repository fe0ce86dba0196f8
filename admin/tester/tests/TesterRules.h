// Footer rules over the test templates, for the tester's tests.
#pragma once

#include <string>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"

namespace AdminTest {

// A new enabled rule at the end of `rules` with the template pair `pair`
// ("company", "personal"; a missing pair names no files).
inline CRuleDescDisclaimer& AddRule(CRuleDescContainer& rules, const char* name, const std::string& pair,
                                    int replyPosition, bool processFurtherRules = false)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetName(name);
    rule->SetHtmlTemplatePath(Template((pair + ".htm").c_str()));
    rule->SetTextTemplatePath(Template((pair + ".txt").c_str()));
    rule->SetReplyPosition(replyPosition);
    rule->SetProcessFurtherRules(processFurtherRules);
    rules.push_back(rule);
    return *rule;
}

inline CUserFiltersCollection InternalUsers()
{
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterInternalUser);
    return filters;
}

inline CUserFiltersCollection Recipients(const char* pattern)
{
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterRecipientsSmtpAddress(pattern));
    return filters;
}

}  // namespace AdminTest
