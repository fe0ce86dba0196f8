// Expands one footer template for one user: fields become the user's values,
// "{rt}" blocks whose fields are all empty vanish, and a line that held field
// output and shows nothing afterwards is dropped with its line break.
#pragma once

#include "base/CRefCountPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CUserAdData.h"
#include "rules/template/IRecorder.h"

namespace Parser {

class CParser {
public:
    // `mode` is ModeText or ModeHtml; `user` must not be null (it may hold
    // no directory data: then every field is empty).
    CParser(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape);
    virtual ~CParser();

    // The expanded text of a zero-terminated template.
    CStringW Parse(const char16_t* text);

    void ResetRecorders();

    // A line break at `at`: CR LF in text mode; "<br>" or "<br/>" (any case)
    // in HTML mode. `length` receives its length.
    bool IsLineBreak(const char16_t* at, int& length) const;

private:
    CRefCountPtr<IRecorder> m_relTag;
    CRefCountPtr<IRecorder> m_placeholder;
    int m_mode;
};

}  // namespace Parser
