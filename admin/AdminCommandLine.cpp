/*
 * Turns the program's arguments into one action and a per-user flag. Each argument starting with
 * "/" or "-" is matched, without regard to case, against the table of known switches. A match
 * overwrites both fields, so the last known switch wins and unknown arguments change nothing. An
 * empty list yields Run with perUser false.
 */
#include "admin/AdminCommandLine.h"

#include <string_view>

#include "platform/win32/CStringT.h"

namespace {

struct Switch {
    const char16_t* name;
    AdminCommandLine::Action action;
    bool perUser;
};

// Each spelling maps to an action and a per-user flag. For example, "/RegserverPerUser
// -Unregister" ends as Unregister with perUser false.
constexpr Switch kSwitches[] = {
    {u"Embedding", AdminCommandLine::Action::Embedding, false},
    {u"Automation", AdminCommandLine::Action::Embedding, false},
    {u"Regserver", AdminCommandLine::Action::Register, false},
    {u"Register", AdminCommandLine::Action::Register, false},
    {u"RegserverPerUser", AdminCommandLine::Action::Register, true},
    {u"RegisterPerUser", AdminCommandLine::Action::Register, true},
    {u"Unregserver", AdminCommandLine::Action::Unregister, false},
    {u"Unregister", AdminCommandLine::Action::Unregister, false},
    {u"UnregserverPerUser", AdminCommandLine::Action::Unregister, true},
    {u"UnregisterPerUser", AdminCommandLine::Action::Unregister, true},
};

}  // namespace

AdminCommandLine ParseAdminCommandLine(const QStringList& arguments)
{
    AdminCommandLine commandLine;
    for (const QString& argument : arguments) {
        // A lone "/" or "-" has no name and is skipped.
        if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
            continue;
        // Folds A-Z only, as every comparison the system makes itself.
        const QStringView given = QStringView(argument).mid(1);
        const std::u16string_view name(given.utf16(), static_cast<size_t>(given.size()));
        for (const Switch& known : kSwitches)
            if (Platform::CompareNoCase<char16_t>(name, known.name) == 0) {
                commandLine.action = known.action;
                commandLine.perUser = known.perUser;
                break;
            }
    }
    return commandLine;
}
