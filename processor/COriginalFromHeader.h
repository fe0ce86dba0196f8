// The From field of a mail message as it arrived: its raw value, read from
// the header block of the content (never from the body, where a quoted or
// forwarded message has From lines of its own).
#pragma once

#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/win32/CStringT.h"

class COriginalFromHeader {
public:
    explicit COriginalFromHeader(IMailMsgProperties* message) : m_message(message) {}

    // Takes the first header field named From (any case) whose value holds
    // an at sign. The value keeps the folds of a field written over several
    // lines, so putting it back gives the field as it stood; white space
    // around it is trimmed. Empty when there is none.
    void Find();
    CStringA GetValue() const { return m_value; }

    // The same search over content bytes.
    static CStringA FindInContent(const char* content, size_t size);

private:
    IMailMsgProperties* m_message;
    CStringA m_value;
};
