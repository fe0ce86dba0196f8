/*
 * Turns an envelope text and message bytes into a mail-message object. ParseMailMsgEnvelope reads
 * Key=Value lines into a MailMsgEnvelope, where Domain and Flags attach to the last Recipient
 * read. CreateMailMsg brings the content to CR LF line ends, reusing the shared buffer when it is
 * in that form already. It then creates the message, gives it the buffer and sets sender, subject,
 * status, class, size hint and recipients as properties, with FindSubject supplying the subject
 * when the envelope names none. The two file functions read a whole file and hand its bytes to
 * these.
 */
#include "platform/smtpsvc/MailMsgLoader.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/cdo/LineEnds.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/win32/FileSystem.h"

namespace Platform {
namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, DWORD& value)
{
    int base = 10;
    // The 0x prefix counts only when digits follow: "0x" alone is parsed as decimal and fails at
    // the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole value must be digits: "12a", an empty value, a sign and anything above the DWORD
    // range all fail.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ReadFile(const char* path, std::string& bytes)
{
    std::ifstream file(ToOsPath(std::string_view(path ? path : "")), std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Reaching the end sets failbit, not badbit, so only a real read error fails here.
    return !file.bad();
}

// The unfolded value of the first Subject field of the header, or nothing.
std::optional<std::string> FindSubject(std::string_view content)
{
    size_t lineStart = 0;
    while (lineStart < content.size()) {
        size_t lineEnd = content.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = content.size();
        const std::string_view line = content.substr(lineStart, lineEnd - lineStart);
        if (line.empty())
            return std::nullopt;  // end of the header
        // The name compares without case; the 8 characters skipped are "subject:" itself.
        if (line.size() >= 8 && CompareNoCase<char>(line.substr(0, 8), "subject:") == 0) {
            // Built and trimmed in one string, with room for the terminator
            // the property adds: the field may be tens of megabytes.
            size_t fieldEnd = lineEnd;
            // A first pass only measures how far the folded continuation lines (those starting
            // with space or tab) reach, so the string is allocated once.
            while (fieldEnd + 2 < content.size() && (content[fieldEnd + 2] == ' ' || content[fieldEnd + 2] == '\t'))
                fieldEnd = std::min(content.find("\r\n", fieldEnd + 2), content.size());
            std::string value;
            // Example: "Subject: Hi" at offset 0, not folded, gives fieldEnd 11 and reserves 11 -
            // 0 - 8 + 1 = 4 bytes, for " Hi" and the terminator.
            value.reserve(fieldEnd - lineStart - 8 + 1);
            value.append(line.substr(8));
            // Unfolding drops each CR LF but keeps the continuation's leading blank, so
            // "Subject:A" followed by the line " B" gives "A B".
            size_t next = lineEnd + 2;
            while (next < content.size() && (content[next] == ' ' || content[next] == '\t')) {
                size_t end = content.find("\r\n", next);
                if (end == std::string_view::npos)
                    end = content.size();
                value.append(content.substr(next, end - next));
                next = end + 2;
            }
            // Trimmed within the same string by cutting the tail and then the head, without a
            // second allocation.
            const std::string_view trimmed = Trim(value);
            const size_t first = static_cast<size_t>(trimmed.data() - value.data());
            value.resize(first + trimmed.size());
            value.erase(0, first);
            return value;
        }
        // When the last line lacks CR LF, lineStart passes the end here and the loop stops.
        lineStart = lineEnd + 2;
    }
    return std::nullopt;
}

}  // namespace

bool ParseMailMsgEnvelope(std::string_view text, MailMsgEnvelope& envelope, std::string& error)
{
    // Filled aside and moved out only on success, so a failed parse leaves the caller's envelope
    // as it was.
    MailMsgEnvelope parsed;
    int lineNumber = 0;
    size_t position = 0;
    // The <= lets a last line without a newline be read; a closing newline adds one empty line,
    // which is skipped.
    while (position <= text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(position, end - position));
        position = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first '=' splits, so a value may itself contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + ": no '=' in \"" + std::string(line) + "\"";
            return false;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const CStringA valueText{std::string(value)};
        auto is = [&](const char* name) { return CompareNoCase<char>(key, name) == 0; };
        DWORD number = 0;
        // Worked out for every key but used only by Flags, Status and Class.
        const bool numeric = ParseNumber(value, number);
        // Keys match regardless of case; a repeated single key such as Sender or Status keeps its
        // last value.
        if (is("Sender")) {
            parsed.senderSmtp = valueText;
        } else if (is("SenderX500")) {
            parsed.senderX500 = valueText;
        } else if (is("Subject")) {
            parsed.subject = valueText;
        } else if (is("Recipient")) {
            parsed.recipients.push_back(MailMsgEnvelopeRecipient{valueText, std::nullopt, std::nullopt});
        } else if ((is("Domain") || is("Flags")) && parsed.recipients.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + std::string(key) + " before any Recipient";
            return false;
        } else if (is("Domain")) {
            parsed.recipients.back().domain = valueText;
        } else if ((is("Flags") || is("Status") || is("Class")) && !numeric) {
            error = "line " + std::to_string(lineNumber) + ": not a number: \"" + std::string(value) + "\"";
            return false;
        } else if (is("Flags")) {
            parsed.recipients.back().flags = number;
        } else if (is("Status")) {
            parsed.status = number;
        } else if (is("Class")) {
            parsed.messageClass = number;
        } else {
            error = "line " + std::to_string(lineNumber) + ": unknown key \"" + std::string(key) + "\"";
            return false;
        }
    }
    envelope = std::move(parsed);
    return true;
}

// A file that cannot be read gets a message naming the path, while parse errors name the line.
bool ReadMailMsgEnvelopeFile(const char* path, MailMsgEnvelope& envelope, std::string& error)
{
    std::string text;
    if (!ReadFile(path, text)) {
        error = std::string("cannot read the envelope file ") + (path ? path : "(null)");
        return false;
    }
    return ParseMailMsgEnvelope(text, envelope, error);
}

namespace {

// A message in network form already may carry a binary body (TNEF) whose
// bytes must not change.
bool HasCrLfLineEnds(std::string_view content)
{
    // Judged by the first line only: a\r\nb\nc is kept with its bare LF, while text with no LF, or
    // with an empty first line, is converted.
    const size_t firstLineEnd = content.find('\n');
    return firstLineEnd != std::string_view::npos && firstLineEnd > 0 && content[firstLineEnd - 1] == '\r';
}

}  // namespace

std::string ToCrLfLineEnds(std::string_view content)
{
    return HasCrLfLineEnds(content) ? std::string(content) : Cdo::LfToCrLf(content);
}

SharedBytes ToCrLfLineEnds(SharedBytes content, Cdo::CrLfUndo* undo)
{
    if (undo)
        *undo = Cdo::CrLfUndo();
    // undo was reset first, so it describes no change whenever the content comes back as it was,
    // null included.
    if (!content || HasCrLfLineEnds(*content))
        return content;
    return std::make_shared<const std::string>(Cdo::LfToCrLf(*content, undo));
}

HRESULT CreateMailMsg(std::string_view content, const MailMsgEnvelope& envelope, IMailMsgProperties** message)
{
    if (!message)
        return E_POINTER;
    *message = nullptr;
    return CreateMailMsg(std::make_shared<const std::string>(ToCrLfLineEnds(content)), envelope, message);
}

HRESULT CreateMailMsg(const SharedBytes& content, const MailMsgEnvelope& envelope, IMailMsgProperties** message)
{
    if (!message || !content)
        return E_POINTER;
    *message = nullptr;
    const SharedBytes shared = ToCrLfLineEnds(content);
    const std::string& bytes = *shared;
    // The size must fit the 32-bit size hint set below; larger content is refused before any
    // message is made.
    if (bytes.size() > 0xFFFFFFFFull)
        return STG_E_MEDIUMFULL;

    IMailMsgProperties* created = nullptr;
    CMailMsg* object = nullptr;
    const HRESULT hr = CMailMsg::CreateInstance(&created, &object);
    if (FAILED(hr))
        return hr;
    object->SetContentBuffer(shared);
    if (envelope.senderSmtp)
        created->PutStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, envelope.senderSmtp->GetString());
    if (envelope.senderX500)
        created->PutStringA(IMMPID_MP_SENDER_ADDRESS_X500, envelope.senderX500->GetString());
    // An envelope subject wins over the header; a message with neither gets no subject property.
    if (envelope.subject)
        created->PutStringA(IMMPID_MP_RFC822_MSG_SUBJECT, envelope.subject->GetString());
    else if (std::optional<std::string> subject = FindSubject(bytes))
        object->PutStringA(IMMPID_MP_RFC822_MSG_SUBJECT, std::move(*subject));
    if (envelope.status)
        created->PutDWORD(IMMPID_MP_MESSAGE_STATUS, *envelope.status);
    if (envelope.messageClass)
        created->PutDWORD(IMMPID_MP_MSGCLASS, *envelope.messageClass);
    created->PutDWORD(IMMPID_MP_MSG_SIZE_HINT, static_cast<DWORD>(bytes.size()));
    for (const MailMsgEnvelopeRecipient& recipient : envelope.recipients) {
        // The index AddRecipient returns addresses that recipient's own Domain and Flags
        // properties.
        const DWORD index = object->AddRecipient(recipient.address.GetString());
        if (recipient.domain)
            object->PutStringA(index, IMMPID_RP_DOMAIN, recipient.domain->GetString());
        if (recipient.flags)
            object->PutDWORD(index, IMMPID_RP_RECIPIENT_FLAGS, *recipient.flags);
    }
    *message = created;
    return S_OK;
}

HRESULT LoadMailMsgFromFile(const char* emlPath, const MailMsgEnvelope& envelope, IMailMsgProperties** message)
{
    if (!message)
        return E_POINTER;
    *message = nullptr;
    std::string bytes;
    // Every read failure, not only a missing file, comes back as ERROR_FILE_NOT_FOUND.
    if (!ReadFile(emlPath, bytes))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return CreateMailMsg(bytes, envelope, message);
}

}  // namespace Platform
