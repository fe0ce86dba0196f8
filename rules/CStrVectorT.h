// A list of strings split from, and joined into, a separated text.
#pragma once

#include <vector>

#include "platform/win32/CStringT.h"
#include "rules/STLPred.h"

template <class TString = CStringA, class Less = STLPred::BinStrNoCaseLess,
          class Equal = STLPred::BinStrNoCaseEqual>
class CStrVectorT : public std::vector<TString> {
public:
    using XCHAR = typename TString::XCHAR;
    using less_type = Less;
    using equal_type = Equal;

    CStrVectorT() : m_separators(Semicolon()) {}
    CStrVectorT(const TString& text, const TString& separators, bool trim = true)
        : m_trim(trim), m_separators(separators)
    {
        SplitText(text);
    }
    CStrVectorT(const CStrVectorT&) = default;
    CStrVectorT& operator=(const CStrVectorT&) = default;
    virtual ~CStrVectorT() = default;

    // Replaces the content by the tokens of `text`. Runs of separators give
    // no empty token; a token that is empty after trimming is skipped.
    void SplitText(const XCHAR* text) { SplitText(TString(text)); }
    void SplitText(const TString& text)
    {
        this->clear();
        int position = 0;
        while (position < text.GetLength()) {
            TString token = text.Tokenize(m_separators.GetString(), position);
            if (position < 0)
                break;
            if (m_trim)
                token.Trim();
            if (!token.IsEmpty())
                this->push_back(token);
        }
    }

    // The non-empty strings joined with `separator`; without one, with the
    // first separator character (nothing when there is none).
    TString Join(const XCHAR* separator = nullptr) const
    {
        TString glue = separator ? TString(separator) : m_separators.Left(1);
        TString result;
        bool first = true;
        for (const TString& s : *this) {
            if (s.IsEmpty())
                continue;
            if (!first)
                result += glue;
            result += s;
            first = false;
        }
        return result;
    }

    bool GetTrim() const { return m_trim; }
    void SetTrim(bool trim) { m_trim = trim; }
    const TString& GetSeparators() const { return m_separators; }
    void SetSeparators(const TString& separators) { m_separators = separators; }

private:
    static TString Semicolon()
    {
        const XCHAR text[] = {XCHAR(';'), XCHAR(0)};
        return TString(text);
    }

    bool m_trim = true;
    TString m_separators;
};

using CStrVector = CStrVectorT<>;
// The tokenizer of the admin dialogs: the same split and join.
using CTextTokenizer = CStrVector;
