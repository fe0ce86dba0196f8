// The suppression phrases of one footer rule: a list to add to, edit and
// remove from. The dialog edits a deep copy of the rule's phrases; the rule
// changes only when the caller applies the copy after OK. The switch of the
// whole list belongs to the advanced options page and stays as it is.
#pragma once

#include "libraries/kvui/KvBandDialog.h"
#include "rules/CContentFilterCollection.h"

class CPhraseListCtrl;
class CRuleDescBase;
class KvHyperLink;

class CDlgContentFiltering : public KvBandDialog {
public:
    static constexpr int kTemplateId = 221;
    enum ControlId {
        kAdd = 1019,
        kRemove = 1041,
        kEdit = 1048,
        kList = 1104,
        kHelpLink = 1105,
        kBandFrame = 1111,
    };

    CDlgContentFiltering(const CRuleDescBase& rule, QWidget* parent = nullptr);
    ~CDlgContentFiltering() override;

    // Gives a footer rule a deep copy of the dialog's phrases.
    void ApplyToRule(CRuleDescBase& rule) const;

    void UpdateButtons();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnListDblClk(int row);

    CPhraseListCtrl* List() const { return m_list; }
    const CContentFilterCollection& Filters() const { return *m_filters; }

protected:
    void onInitDialog() override;

private:
    CRefCountPtr<CContentFilterCollection> m_filters;
    CPhraseListCtrl* m_list;
    KvHyperLink* m_link;
};
