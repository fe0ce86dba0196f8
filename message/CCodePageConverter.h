// The Windows code page of a MIME charset name: a read-only table built once
// per process. Lookup folds A-Z only and trims nothing; an unknown or empty
// name gives 0.
#pragma once

#include <map>

#include "base/CMeyersSingletonT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CCodePageConverter : public Patterns::CMeyersSingletonT<CCodePageConverter, FreeThreadedModel> {
public:
    ~CCodePageConverter() override;

    UINT GetCodePage(CStringW charset) const;
    size_t GetTableSize() const { return m_table.size(); }

private:
    friend class Patterns::CMeyersSingletonT<CCodePageConverter, FreeThreadedModel>;
    CCodePageConverter();

    struct NoCaseLess {
        bool operator()(const CStringW& a, const CStringW& b) const;
    };
    std::map<CStringW, UINT, NoCaseLess> m_table;
};
