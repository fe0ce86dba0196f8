// The command line of the administration program: the switches of a COM
// local server, introduced by "/" or "-" and compared without regard to
// case. Anything else is ignored, so such a start is an ordinary one; of
// several switches the last one counts.
#pragma once

#include <QStringList>

struct AdminCommandLine {
    enum class Action {
        Run,         // the main window
        Embedding,   // started by COM ("Embedding", "Automation")
        Register,    // "Regserver", "Register"
        Unregister,  // "Unregserver", "Unregister"
    };

    Action action = Action::Run;
    // The "...PerUser" forms: the current user's classes instead of the machine's.
    bool perUser = false;

    bool ShowsWindow() const { return action == Action::Run; }
};

// `arguments` without the program name.
AdminCommandLine ParseAdminCommandLine(const QStringList& arguments);
