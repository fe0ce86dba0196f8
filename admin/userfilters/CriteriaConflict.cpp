#include "admin/userfilters/CriteriaConflict.h"

#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {

struct Condition {
    QString label;
    QString value;
    int op;
};

Condition Read(const AD::CPropertyCompareCriterion& criterion)
{
    const AD::KvADValuePtr value = criterion.GetValue();
    return {QStringFromAnsi(criterion.GetPropertyName().GetLabel()),
            value ? QStringFromWide(value->ToString()) : QString(), criterion.GetOperator()};
}

// The conflict text of two conditions; the "contains" value stands one tab
// further right.
QString Describe(const Condition& a, const Condition& b)
{
    const auto line = [](const Condition& c) {
        const QString gap = c.op == AD::CompareContains ? " \t\t " : " \t ";
        return c.label + " \t " + OperatorText(c.op) + gap + c.value;
    };
    return line(a) + "\r\n" + line(b);
}

}  // namespace

QString OperatorText(int op)
{
    switch (op) {
    case AD::CompareEquals:
        return KvString(IDS_OPERATOR_EQUALS);
    case AD::CompareContains:
        return KvString(IDS_OPERATOR_CONTAINS);
    default:
        return QString();
    }
}

bool FindConflict(const AD::CPropertyCompareCriteria& criteria, bool matchAll, QString& conflictText)
{
    if (!matchAll)
        return true;
    for (const AD::CPropertyCompareCriterionPtr& first : criteria) {
        const Condition a = Read(*first);
        for (const AD::CPropertyCompareCriterionPtr& second : criteria) {
            if (second == first)
                continue;
            const Condition b = Read(*second);
            if (a.label != b.label)
                continue;
            const bool equalsBoth = a.op == AD::CompareEquals && b.op == AD::CompareEquals && a.value != b.value;
            const bool equalsThenContains =
                a.op == AD::CompareEquals && b.op == AD::CompareContains && !a.value.contains(b.value);
            const bool containsThenEquals =
                a.op == AD::CompareContains && b.op == AD::CompareEquals && !b.value.contains(a.value);
            if (equalsBoth || equalsThenContains || containsThenEquals) {
                conflictText = Describe(a, b);
                return false;
            }
        }
    }
    return true;
}
