// Our standard output and error where they are a terminal: root's terminal
// may be one nobody reads (a window left on Ctrl-S, a session that
// stalled), and neither a delivery program's time limit nor the end of
// KvSmtpSvc may wait on it. Each is written through a description of its
// own, opened anew with O_NONBLOCK (the flag cannot be set on the
// description the shell shares with us), so that no write waits past a
// bound: the delivery program's lines are passed on as the terminal takes
// them (DeliveryProgram.cpp), and the lines KvSmtpSvc writes itself wait
// for it kOwnLinesWait in all, after which what it does not take at once is
// dropped.
#pragma once

#include <chrono>

namespace SmtpSvc {

class TerminalOutputs {
public:
    static constexpr std::chrono::seconds kOwnLinesWait{5};

    // Opened once, while this process may still open the terminal (before
    // root becomes the service user, who may not).
    static TerminalOutputs& Get();

    // The descriptor to write `standard` (1 or 2) through: its own
    // non-blocking one where it is a terminal, else `standard` itself.
    int For(int standard) const;

    // Points std::cout and std::cerr at buffers that escape every control
    // character but line break and tab in what KvSmtpSvc writes (a name
    // typed or a charset a message gave may hold any), and that write to a
    // terminal through its own description, waited on within
    // kOwnLinesWait in all; any thread may write through them, its lines
    // whole among those of the others (OwnLinesBuffer.h).
    void UseForOwnLines();

private:
    TerminalOutputs();

    int m_terminal[2] = {-1, -1};
};

}  // namespace SmtpSvc
