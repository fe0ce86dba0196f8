// Recognises a personalisation field "[label]" and gives the user's value
// for it. Labels are letters, digits, blanks, '.', '-' and line breaks; any
// other character ends the attempt and the text collected so far is given
// back as plain text. A label that names no field is given back as written
// (normalised).
#pragma once

#include "rules/ad/KvADQueryResultset.h"
#include "rules/template/IRecorder.h"

namespace Parser {

class CRecorderPlaceholder : public IRecorder {
public:
    // With `escape`, characters above '~' in values are written as "&#xXXXX;".
    CRecorderPlaceholder(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape);
    ~CRecorderPlaceholder() override;

    void Reset() override;
    void Feed(const char16_t* current, int index) override;
    int GetState() const override { return m_state; }
    // The output; the recorder is idle again.
    CStringW GetOutput() override;

    // True when the label names a field; `value` is then the user's value,
    // HTML-encoded in HTML mode, empty when the user has none.
    bool GetFieldValue(const CStringW& label, CStringW& value) const;

    // Markup characters and both quotes as entities, so a value can neither
    // add markup nor leave an attribute value it is placed in.
    static CStringW EncodeHtml(const CStringW& text);

private:
    static bool IsLabelChar(char16_t c);
    void Normalise(CStringW& label) const;
    void Finish(int state, const CStringW& output);

    AD::KvADQueryResultsetPtr m_data;
    int m_state = StateIdle;
    CStringW m_label;
    CStringW m_output;
    bool m_escape;
};

}  // namespace Parser
