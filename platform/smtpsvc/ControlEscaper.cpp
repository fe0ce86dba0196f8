#include "platform/smtpsvc/ControlEscaper.h"

namespace SmtpSvc {
namespace {

// The length of the UTF-8 character that `lead` starts and the range its
// second byte must be in (well-formed UTF-8: no overlong form, no
// surrogate, nothing past U+10FFFF); 0 for a byte that starts none.
struct Lead {
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
};

Lead LeadOf(unsigned char byte)
{
    if (byte >= 0xc2 && byte <= 0xdf)
        return {2};
    if (byte == 0xe0)
        return {3, 0xa0, 0xbf};
    if (byte == 0xed)
        return {3, 0x80, 0x9f};
    if (byte >= 0xe1 && byte <= 0xef)
        return {3};
    if (byte == 0xf0)
        return {4, 0x90, 0xbf};
    if (byte >= 0xf1 && byte <= 0xf3)
        return {4};
    if (byte == 0xf4)
        return {4, 0x80, 0x8f};
    return {0};
}

bool IsC1(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9f;
}

}  // namespace

void ControlEscaper::Escape(unsigned char byte, std::string& shown) const
{
    static constexpr char kHex[] = "0123456789abcdef";
    if (byte == '\\')
        shown += (m_keep & KeepBackslash) ? "\\" : "\\\\";
    else if (byte == '\n')
        shown += (m_keep & KeepLineBreak) ? "\n" : "\\n";
    else if (byte == '\t')
        shown += (m_keep & KeepTab) ? "\t" : "\\t";
    else if (byte == '\r')
        shown += "\\r";
    else
        shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

void ControlEscaper::Pass(std::string_view bytes, std::string& shown)
{
    std::string joined;
    if (!m_held.empty()) {
        joined = m_held + std::string(bytes);
        m_held.clear();
        bytes = joined;
    }
    shown.reserve(shown.size() + bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f || byte == '\\')
                Escape(byte, shown);
            else
                shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        const Lead lead = LeadOf(byte);
        size_t length = 0;  // of a well-formed character here; 0: none
        bool cut = false;   // the bytes end inside a character that may still be well formed
        if (lead.length > 0) {
            length = static_cast<size_t>(lead.length);
            for (size_t k = 1; k < length; ++k) {
                if (i + k == bytes.size()) {
                    cut = true;
                    break;
                }
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                const unsigned char low = k == 1 ? lead.low : 0x80;
                const unsigned char high = k == 1 ? lead.high : 0xbf;
                if (next < low || next > high) {
                    length = 0;
                    break;
                }
            }
        }
        if (cut) {
            m_held.assign(bytes.substr(i));
            return;
        }
        if (length == 0) {
            // A byte that starts no well-formed character: a C1 control to
            // a terminal that reads 8-bit controls.
            if (IsC1(byte))
                Escape(byte, shown);
            else
                shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (byte == 0xc2 && IsC1(static_cast<unsigned char>(bytes[i + 1]))) {
            Escape(byte, shown);
            Escape(static_cast<unsigned char>(bytes[i + 1]), shown);
        } else {
            shown.append(bytes.substr(i, length));
        }
        i += length;
    }
}

void ControlEscaper::Finish(std::string& shown)
{
    const std::string held = std::move(m_held);
    m_held.clear();
    for (const char c : held) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsC1(byte))
            Escape(byte, shown);
        else
            shown += c;
    }
}

}  // namespace SmtpSvc
