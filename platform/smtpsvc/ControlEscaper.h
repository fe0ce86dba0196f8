// Text that another user chose (a pickup file's name, what a delivery
// program writes) made safe to show on a terminal or in a log line: every
// byte a terminal could take for a control is written as an escape, so
// such text can neither start a line of its own nor move the cursor, clear
// the screen or ask the terminal to answer.
//
// Escaped: a backslash ("\\"), the C0 controls but for what `keep` leaves
// (a line break "\n", a carriage return "\r", a tab "\t", the rest "\xHH"),
// DEL ("\x7f"), the C1 controls as UTF-8 (U+0080 to U+009F: "\xc2\x9b")
// and every byte 0x80 to 0x9F that is not part of a well-formed UTF-8
// character (a terminal that reads 8-bit controls takes 0x9B for CSI).
// Other bytes stay as they are, so UTF-8 text reads as it is.
#pragma once

#include <string>
#include <string_view>

namespace SmtpSvc {

class ControlEscaper {
public:
    // Which of line break, tab and backslash pass unescaped (a backslash
    // is kept in text whose names were escaped already).
    enum Keep { KeepNothing = 0, KeepLineBreak = 1, KeepTab = 2, KeepBackslash = 4 };

    explicit ControlEscaper(int keep = KeepNothing) : m_keep(keep) {}

    // Appends the escaped form of `bytes` to `shown`. A UTF-8 character cut
    // at the end of `bytes` is held until the next call (or Finish).
    void Pass(std::string_view bytes, std::string& shown);
    // Appends what is held: the start of a character that never ended.
    void Finish(std::string& shown);

private:
    void Escape(unsigned char byte, std::string& shown) const;

    int m_keep;
    std::string m_held;
};

}  // namespace SmtpSvc
