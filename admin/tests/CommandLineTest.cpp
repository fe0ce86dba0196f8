// The switches of a COM local server on the command line.
#include <gtest/gtest.h>

#include "admin/AdminCommandLine.h"

TEST(CommandLineTest, SwitchesAreFoundWithEitherMarkAndAnyLetterCase)
{
    using Action = AdminCommandLine::Action;
    // One row of the table: the arguments, and the action and per-user flag expected back.
    struct Case {
        QStringList arguments;
        Action action;
        bool perUser;
    };
    // Each switch is tried with both a slash and a dash and in mixed letter case. Bare words, a
    // lone mark, extra characters, a doubled dash and non-ASCII letters all fall back to an
    // ordinary start.
    const Case cases[] = {
        {{}, Action::Run, false},
        {{"/Embedding"}, Action::Embedding, false},
        {{"-automation"}, Action::Embedding, false},
        {{"/REGSERVER"}, Action::Register, false},
        {{"-Register"}, Action::Register, false},
        {{"/RegserverPerUser"}, Action::Register, true},
        {{"-registerperuser"}, Action::Register, true},
        {{"/Unregserver"}, Action::Unregister, false},
        {{"-UNREGISTER"}, Action::Unregister, false},
        {{"/UnregisterPerUser"}, Action::Unregister, true},
        {{"-unregserverperuser"}, Action::Unregister, true},
        // Not switches, or unknown ones: an ordinary start.
        {{"Regserver"}, Action::Run, false},
        {{"/"}, Action::Run, false},
        {{"/Regserver2"}, Action::Run, false},
        {{"--Regserver"}, Action::Run, false},
        {{"/p", "file.txt"}, Action::Run, false},
        // Only A-Z fold: a dotted capital I is no "i".
        {{QString::fromUtf8("/Unreg\u0130ster")}, Action::Run, false},
        // The last switch counts.
        {{"/Regserver", "/Unregserver"}, Action::Unregister, false},
        {{"/RegserverPerUser", "/Embedding"}, Action::Embedding, false},
    };
    // SCOPED_TRACE names the failing row by its joined arguments, since every row passes through
    // the same three checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const AdminCommandLine parsed = ParseAdminCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.perUser, c.perUser);
        // Only an ordinary start shows the window. Embedding, registering and unregistering run
        // without it.
        EXPECT_EQ(parsed.ShowsWindow(), c.action == Action::Run);
    }
}
