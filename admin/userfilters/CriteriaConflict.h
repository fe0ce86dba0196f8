// Conditions of a property filter that can never hold together.
#pragma once

#include <QString>

#include "rules/ad/CPropertyCompareCriteria.h"

// True when the criteria can all hold at once: always when any one of them
// is enough (`matchAll` false). With all required, false when two conditions
// on one attribute (the same display label) exclude each other: two
// "equals" conditions with different values, or an "equals" value that does
// not hold the value of a "contains" condition. Letter case counts.
// `conflictText` then names every condition that excludes another, one per
// line with its parts tab-separated, attribute by attribute in the order
// the list first names them.
bool FindConflict(const AD::CPropertyCompareCriteria& criteria, bool matchAll, QString& conflictText);

// The text of an operator code: "jest równe", "zawiera", empty for others.
QString OperatorText(int op);
