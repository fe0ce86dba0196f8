// Comparison predicates for strings that ignore the case of A-Z.
#pragma once

#include "platform/win32/CStringT.h"

namespace STLPred {

struct BinStrNoCaseLess {
    bool operator()(const CStringA& a, const CStringA& b) const { return a.CompareNoCase(b) < 0; }
};

struct BinStrNoCaseEqual {
    bool operator()(const CStringA& a, const CStringA& b) const { return a.CompareNoCase(b) == 0; }
};

// Wide strings in descending order.
struct BinStrNoCaseGreaterW {
    bool operator()(const CStringW& a, const CStringW& b) const { return a.CompareNoCase(b) > 0; }
};

}  // namespace STLPred
