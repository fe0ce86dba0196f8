// The From field of a mail message's content: its raw value, read from the
// header block (never from the body, where a quoted or forwarded message has
// From lines of its own) by plain lines, nothing parsed or decoded.
#pragma once

#include <optional>

#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/win32/CStringT.h"

class COriginalFromHeader {
public:
    explicit COriginalFromHeader(IMailMsgProperties* message) : m_message(message) {}

    // Takes the first header field named From (any case), whatever its
    // value: the field readers show as the sender. The value keeps the folds
    // of a field written over several lines; white space around it is
    // trimmed. Empty when there is none.
    void Find();
    CStringA GetValue() const { return m_value; }
    bool IsFound() const { return m_found; }

    // The same search over content bytes; nullopt when there is no From field.
    static std::optional<CStringA> FindInContent(const char* content, size_t size);

private:
    void Take(std::optional<CStringA> value);

    IMailMsgProperties* m_message;
    CStringA m_value;
    bool m_found = false;
};
