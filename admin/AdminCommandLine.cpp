#include "admin/AdminCommandLine.h"

namespace {

struct Switch {
    const char* name;
    AdminCommandLine::Action action;
    bool perUser;
};

constexpr Switch kSwitches[] = {
    {"Embedding", AdminCommandLine::Action::Embedding, false},
    {"Automation", AdminCommandLine::Action::Embedding, false},
    {"Regserver", AdminCommandLine::Action::Register, false},
    {"Register", AdminCommandLine::Action::Register, false},
    {"RegserverPerUser", AdminCommandLine::Action::Register, true},
    {"RegisterPerUser", AdminCommandLine::Action::Register, true},
    {"Unregserver", AdminCommandLine::Action::Unregister, false},
    {"Unregister", AdminCommandLine::Action::Unregister, false},
    {"UnregserverPerUser", AdminCommandLine::Action::Unregister, true},
    {"UnregisterPerUser", AdminCommandLine::Action::Unregister, true},
};

// Folds A-Z only, as every comparison the system makes itself.
bool SameSwitch(QStringView given, const char* name)
{
    const QLatin1String known(name);
    if (given.size() != known.size())
        return false;
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < given.size(); ++i)
        if (fold(given[i].unicode()) != fold(char16_t(known[i].unicode())))
            return false;
    return true;
}

}  // namespace

AdminCommandLine ParseAdminCommandLine(const QStringList& arguments)
{
    AdminCommandLine commandLine;
    for (const QString& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
            continue;
        const QStringView name = QStringView(argument).mid(1);
        for (const Switch& known : kSwitches)
            if (SameSwitch(name, known.name)) {
                commandLine.action = known.action;
                commandLine.perUser = known.perUser;
                break;
            }
    }
    return commandLine;
}
