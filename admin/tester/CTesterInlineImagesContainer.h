// The picture names already used in one test run's folder; names that
// differ only in the case of their letters are one name.
#pragma once

#include <set>

#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"
#include "rules/STLPred.h"

class CTesterInlineImagesContainer : public CRefCountedT<SingleThreadedModel>,
                                     public std::set<CStringW, STLPred::BinStrNoCaseGreaterW> {
public:
    bool Contains(const CStringW& name) const { return count(name) != 0; }
    void Add(const CStringW& name) { insert(name); }
};
