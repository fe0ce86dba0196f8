// Building a mail message from an .eml file and an envelope, as the SMTP
// service program and the tests do. The content gets CR LF line ends: a
// message whose lines end in a bare LF (a file written on this system) has
// every bare LF made CR LF, and a message whose first line ends in CR LF is
// in network form already and is kept byte for byte, so a binary body (a
// TNEF stream) survives. The subject property is taken from the Subject
// header field unless the envelope names one, the size hint is the content
// size.
//
// An envelope file is text, one "Key=Value" per line; blank lines and lines
// starting with '#' are skipped, keys fold A-Z:
//
//   Sender=alice@example.com
//   SenderX500=/o=Example/ou=First Administrative Group/cn=Recipients/cn=alice
//   Subject=Quarterly report        (optional)
//   Status=0                        (optional, decimal or 0x hex)
//   Class=0                         (optional)
//   Recipient=bob@example.com       (starts a recipient)
//   Domain=example.com              (optional, of the last recipient)
//   Flags=0x1000                    (optional, of the last recipient)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/LineEnds.h"
#include "platform/com/ContentBuffer.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/win32/CStringT.h"

struct MailMsgEnvelopeRecipient {
    CStringA address;
    std::optional<CStringA> domain;
    std::optional<DWORD> flags;
};

struct MailMsgEnvelope {
    std::optional<CStringA> senderSmtp;
    std::optional<CStringA> senderX500;
    std::optional<CStringA> subject;
    std::optional<DWORD> status;
    std::optional<DWORD> messageClass;
    std::vector<MailMsgEnvelopeRecipient> recipients;
};

namespace Platform {

// Parses an envelope description; false with a reason naming the line for
// anything it does not understand.
KV_COM_API bool ParseMailMsgEnvelope(std::string_view text, MailMsgEnvelope& envelope, std::string& error);
KV_COM_API bool ReadMailMsgEnvelopeFile(const char* path, MailMsgEnvelope& envelope, std::string& error);

// Bare LF becomes CR LF, CR LF stays as it is; content whose first line
// ends in CR LF is returned unchanged.
KV_COM_API std::string ToCrLfLineEnds(std::string_view content);
// The same for shared content: `content` itself when it needs no change,
// else a new buffer (the caller's `content` moved in is let go, so the two
// are not held together). `undo`, when given, receives what gives the
// content as it came back (Cdo::UndoLfToCrLf).
KV_COM_API SharedBytes ToCrLfLineEnds(SharedBytes content, Cdo::CrLfUndo* undo = nullptr);

// A new mail message with the content (line ends made CR LF) and the envelope.
KV_COM_API HRESULT CreateMailMsg(std::string_view content, const MailMsgEnvelope& envelope,
                                 IMailMsgProperties** message);
// The same without a copy of content whose line ends are CR LF already: the
// message shares the buffer.
KV_COM_API HRESULT CreateMailMsg(const SharedBytes& content, const MailMsgEnvelope& envelope,
                                 IMailMsgProperties** message);
// The same with the content of an .eml file; the HRESULT of
// ERROR_FILE_NOT_FOUND when it cannot be read.
KV_COM_API HRESULT LoadMailMsgFromFile(const char* emlPath, const MailMsgEnvelope& envelope,
                                       IMailMsgProperties** message);

}  // namespace Platform
