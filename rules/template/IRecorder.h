// A recorder recognises one construct of a footer template while the parser
// feeds it the template one character at a time, and gives back what
// replaces the construct.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CUserAdData.h"

namespace Parser {

// How the template is read: plain text (lines end in CR LF) or the body of
// an HTML template (lines end in <br>, values are HTML-encoded).
enum ParserMode : int {
    ModeText = 0,
    ModeHtml = 1,
};

enum RecorderState : int {
    StateIdle = 0,        // nothing recognised
    StateCollecting = 1,  // the character was taken; the next one is wanted
    StateField = 2,       // finished: the output replaces the construct and counts as field output
    StateText = 3,        // finished: the output is plain text; the character was not taken
};

class IRecorder : public CRefCountedT<SingleThreadedModel> {
public:
    IRecorder(int mode, const CRefCountPtr<AD::CUserAdData>& user) : m_mode(mode), m_user(user) {}
    ~IRecorder() override = default;

    virtual void Reset() = 0;
    // `current` points into a zero-terminated text; `index` is its position.
    virtual void Feed(const char16_t* current, int index) = 0;
    virtual int GetState() const = 0;
    virtual CStringW GetOutput() = 0;

protected:
    bool IsHtml() const { return m_mode == ModeHtml; }

    int m_mode;
    CRefCountPtr<AD::CUserAdData> m_user;
};

}  // namespace Parser
