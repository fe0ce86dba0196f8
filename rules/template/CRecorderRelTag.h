// Recognises a "{rt}" ... "{/rt}" block (lower case, not nested: the first
// "{/rt}" closes it). The block gives back its inner text with the fields
// expanded, or nothing when it held fields and all of them came out empty.
#pragma once

#include "rules/template/IRecorder.h"

namespace Parser {

class CRecorderRelTag : public IRecorder {
public:
    CRecorderRelTag(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape);
    ~CRecorderRelTag() override;

    void Reset() override;
    void Feed(const char16_t* current, int index) override;
    int GetState() const override { return m_state; }
    CStringW GetOutput() override { return m_output; }

private:
    // The block's replacement from its collected text, tags included.
    CStringW ExpandBlock(CStringW block) const;

    CStringW m_output;
    int m_state = StateIdle;
    CStringW m_collected;
    bool m_escape;
};

}  // namespace Parser
