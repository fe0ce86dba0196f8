// Where a footer rule puts its footer in replies and forwards: directly
// below the reply text or at the very end, and whether only when the
// message does not hold the footer yet. The dialog edits copies; the caller
// writes them into the rule after OK.
#pragma once

#include "libraries/kvui/KvBandDialog.h"

class CRuleDescBase;
class KvHyperLink;

class CDlgReplyOptions : public KvBandDialog {
public:
    static constexpr int kTemplateId = 220;
    enum ControlId {
        kOnlyWhenAbsent = 1031,
        kBelowReply = 1034,
        kAtEnd = 1035,
        kHelpLink = 1036,
        kBandFrame = 1118,
    };

    CDlgReplyOptions(const CRuleDescBase& rule, QWidget* parent = nullptr);

    // A footer rule takes the reply position (-1 when no choice was set) and
    // the only-when-absent flag.
    void SaveToRule(CRuleDescBase& rule) const;

    int ReplyPosition() const { return m_replyPosition; }
    int OnlyWhenAbsent() const { return m_onlyWhenAbsent; }

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    int m_onlyWhenAbsent = 0;
    int m_replyPosition = 0;
    KvHyperLink* m_link;
};
