// No exception may cross Qt's event loop. Every handler of the desktop
// programs runs inside KvGuard: an Error::KvException is shown in its error
// box, anything else in the box "Unhandled exception in Kv window.", and the
// window goes on.
#pragma once

#include <utility>

// Shows the exception that is being handled (call only inside a catch).
void KvReportCurrentException();

// Runs `handler`; true when it returned, false when it threw (and the
// exception was shown).
template <typename Handler>
bool KvGuard(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        KvReportCurrentException();
        return false;
    }
}
