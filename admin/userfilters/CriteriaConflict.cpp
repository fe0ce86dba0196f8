/*
 * Finds conditions that exclude each other under "all" and builds their text. Each criterion is
 * first read into a plain Condition, then every pair is compared, and the excluding ones are
 * listed attribute by attribute.
 */
#include "admin/userfilters/CriteriaConflict.h"

#include <QStringList>
#include <algorithm>
#include <vector>

#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {

struct Condition {
    QString label;
    QString value;
    int op;
};

// A criterion without a value reads as an empty value.
Condition Read(const AD::CPropertyCompareCriterion& criterion)
{
    const AD::KvADValuePtr value = criterion.GetValue();
    return {QStringFromAnsi(criterion.GetPropertyName().GetLabel()),
            value ? QStringFromWide(value->ToString()) : QString(), criterion.GetOperator()};
}

// Two conditions on one attribute that can never hold together: two
// "equals" with different values, or an "equals" value without the text of a
// "contains" condition. Letter case counts.
bool Exclude(const Condition& a, const Condition& b)
{
    // Conditions on different attributes never conflict; the comparison is by label.
    if (a.label != b.label)
        return false;
    // Both orders are checked, so each pair is tested once. For example, "mail equals a@x" against
    // "mail contains b" excludes, since "a@x" lacks "b"; two "contains" never exclude.
    const bool equalsBoth = a.op == AD::CompareEquals && b.op == AD::CompareEquals && a.value != b.value;
    const bool equalsThenContains =
        a.op == AD::CompareEquals && b.op == AD::CompareContains && !a.value.contains(b.value);
    const bool containsThenEquals =
        a.op == AD::CompareContains && b.op == AD::CompareEquals && !b.value.contains(a.value);
    return equalsBoth || equalsThenContains || containsThenEquals;
}

// A condition's line of the conflict text; the "contains" value stands one
// tab further right.
QString Line(const Condition& c)
{
    const QString gap = c.op == AD::CompareContains ? " \t\t " : " \t ";
    return c.label + " \t " + OperatorText(c.op) + gap + c.value;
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
    // Under "any" the text is left unchanged.
    if (!matchAll)
        return true;
    std::vector<Condition> conditions;
    for (const AD::CPropertyCompareCriterionPtr& criterion : criteria)
        conditions.push_back(Read(*criterion));
    // Marks both members of every excluding pair; a condition can be marked by several partners.
    std::vector<bool> excluding(conditions.size(), false);
    for (size_t a = 0; a < conditions.size(); ++a)
        for (size_t b = a + 1; b < conditions.size(); ++b)
            if (Exclude(conditions[a], conditions[b]))
                excluding[a] = excluding[b] = true;
    if (std::find(excluding.begin(), excluding.end(), true) == excluding.end())
        return true;
    // Attribute by attribute, in the order the list first names them.
    QStringList lines;
    // written stops an attribute's lines from being listed again when a later member of its group
    // is reached.
    std::vector<bool> written(conditions.size(), false);
    for (size_t first = 0; first < conditions.size(); ++first) {
        if (!excluding[first] || written[first])
            continue;
        // For example, with mail=A, dept=X, mail=B, dept=Y all marked, the output is mail=A,
        // mail=B, dept=X, dept=Y.
        for (size_t same = first; same < conditions.size(); ++same) {
            if (excluding[same] && conditions[same].label == conditions[first].label) {
                lines << Line(conditions[same]);
                written[same] = true;
            }
        }
    }
    // Lines are joined with CR LF.
    conflictText = lines.join("\r\n");
    return false;
}
