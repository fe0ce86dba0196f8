// The directory property filter's dialog: conditions "attribute equals (or
// contains) value", joined by OR or by AND. It works on its own copy of the
// criteria, which the caller takes after OK (GetCriteria). Under AND a red
// link warns of two conditions that exclude each other and explains which
// when clicked. Template text keys: -1 the text above the radio buttons,
// -1043, -1044, -1045 the labels of those controls.
#pragma once

#include <vector>

#include "libraries/kvui/KvDialog.h"
#include "rules/ad/CPropertyCompareCriteria.h"
#include "rules/ad/KvADPropertyName.h"

class KvHyperLink;
class KvHyperLink2;
class KvListCtrl;
class QComboBox;

class CDlgUserFilterAdProperty : public KvDialog {
public:
    enum ControlId {
        kAttribute = 1043,
        kOperator = 1044,
        kValue = 1045,
        kAdd = 1041,
        kList = 1042,
        kRemove = 1019,
        kMatchAny = 1081,
        kMatchAll = 1082,
        kConflictIcon = 1079,
        kConflictLink = 1080,
        kHelpLink = 1117,
    };

    CDlgUserFilterAdProperty(const AD::CPropertyCompareCriteriaPtr& criteria, QWidget* parent = nullptr);

    // The dialog's copy of the criteria, with the join chosen on OK.
    const AD::CPropertyCompareCriteriaPtr& GetCriteria() const { return m_criteria; }

    // The criterion's row (label, operator, value), or -1 for a criterion
    // without value, which gets none.
    int AddCriterionRow(const AD::CPropertyCompareCriterionPtr& criterion);
    void OnAddToList();
    void OnRemove();
    void UpdateControls();

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    void onOK() override;

private:
    void BuildControls();

    AD::CPropertyCompareCriteriaPtr m_criteria;
    int m_matchAll = 0;
    QString m_value;
    std::vector<AD::KvADPropertyName> m_names;
    KvListCtrl* m_list = nullptr;
    QComboBox* m_attributes = nullptr;
    QComboBox* m_operators = nullptr;
    KvHyperLink2* m_conflictLink = nullptr;
    KvHyperLink* m_helpLink = nullptr;
};
