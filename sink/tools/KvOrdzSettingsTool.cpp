// Looks at and switches the footer rules of settings.dat beside the tool,
// for an installation set up without the administration program:
//
//   KvOrdzSettingsTool list
//   KvOrdzSettingsTool enable N [--senders=USERS] [--recipients=USERS]
//   KvOrdzSettingsTool disable N
//
// N counts the rules from 1, as `list` shows them. USERS is "everybody",
// "internal" (the users the directory knows), "external" (those it does not)
// or a list of address patterns ("*@example.com; bob@example.org"), where
// "*" stands for any run of characters; it replaces the rule's accepted
// senders or recipients. A pattern is compared with the address of the
// message's sender or recipient itself. A value that is neither a keyword
// nor a list of addresses and patterns with "*" is refused: a bare word
// such as "example.org" or "everyone" would match nobody. Without
// settings.dat the store holds its sample rules, so a fresh installation can
// enable one of them. The file is written whole to a temporary name and
// renamed into place.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/CodePage.h"
#include "rules/CAddressVector.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/KvEmailAddress.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: KvOrdzSettingsTool list\n"
                 "       KvOrdzSettingsTool enable N [--senders=USERS] [--recipients=USERS]\n"
                 "       KvOrdzSettingsTool disable N\n"
                 "USERS: everybody, internal, external or address patterns separated by ';'\n"
                 "       (\"*@example.com; bob@example.org\")\n");
    return 2;
}

// Stored texts are ANSI; the terminal wants UTF-8.
std::string ForTerminal(const CStringA& text)
{
    return Platform::Utf16ToUtf8(Platform::ToWide(text.view()));
}

// Address patterns are shown quoted, so that none reads as a keyword.
std::string Describe(const CUserFiltersCollection& filters)
{
    if (filters.IsEmpty())
        return "everybody";
    std::string text;
    for (const CRefCountPtr<IUserFilter>& filter : filters) {
        const bool patterns = dynamic_cast<const CUserFilterSmtpAddress*>(filter.Get()) != nullptr;
        text += (text.empty() ? "" : ", ") + std::string(patterns ? "addresses \"" : "") +
                ForTerminal(filter->GetDescription()) + (patterns ? "\"" : "");
    }
    return text;
}

// Why `pattern` is no address pattern, or empty when it is one: a full
// address, or a text with "*" that does not start with "@" and forms a
// usable expression.
std::string RefusePattern(const CStringA& pattern)
{
    if (KvEmailAddress(pattern).IsValid())
        return std::string();
    const std::string text = ForTerminal(pattern);
    if (pattern.Find('*') < 0 || pattern[0] == '@')
        return "\"" + text + "\" is no address and no pattern with \"*\" (\"*@example.org\" stands for every address "
               "of a domain)";
    try {
        CAddressVector single;
        single.push_back(pattern);
        single.Match(u"someone@example.com");
    } catch (...) {
        return "\"" + text + "\" is no usable pattern";
    }
    return std::string();
}

// The users that `value` names; false with the reason when it names none.
bool ParseUsers(const std::string& value, bool recipients, CUserFiltersCollection& filters, std::string& error)
{
    filters = CUserFiltersCollection();
    if (value == "everybody")
        return true;
    if (value == "internal") {
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterInternalUser));
        return true;
    }
    if (value == "external") {
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterExternalUser));
        return true;
    }
    const CAddressVector patterns(value.c_str());
    if (patterns.empty()) {
        error = "no users in \"" + value + "\"";
        return false;
    }
    for (const CStringA& pattern : patterns) {
        error = RefusePattern(pattern);
        if (!error.empty())
            return false;
    }
    // Both kinds compare the message's own address, which is all that an
    // outside user has.
    if (recipients)
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterRecipientsSmtpAddress(patterns, true)));
    else
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterSmtpAddress(patterns, true)));
    return true;
}

void List(const CSettingsRules& settings)
{
    std::printf("%s\n", ForTerminal(settings.GetFilePath()).c_str());
    int number = 0;
    for (const CRuleDescBasePtr& base : settings.GetRules()) {
        ++number;
        std::printf("%d. [%s] %s\n", number, base->IsEnabled() ? "on" : "off", ForTerminal(base->GetName()).c_str());
        const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(base.Get());
        if (!rule)
            continue;
        std::printf("   senders: %s\n   recipients: %s\n", Describe(rule->GetAcceptedSenders()).c_str(),
                    Describe(rule->GetAcceptedRecipients()).c_str());
        std::printf("   text: %s\n   html: %s\n", ForTerminal(rule->GetTextTemplatePath()).c_str(),
                    ForTerminal(rule->GetHtmlTemplatePath()).c_str());
    }
}

// The rule numbered `text` (from 1), or null with a message.
CRuleDescDisclaimer* FindRule(CSettingsRules& settings, const char* text)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    CRuleDescContainer& rules = settings.GetRules();
    if (*text == '\0' || *end != '\0' || number < 1 || static_cast<size_t>(number) > rules.size()) {
        std::fprintf(stderr, "KvOrdzSettingsTool: no rule %s (there are %zu)\n", text, rules.size());
        return nullptr;
    }
    auto* rule = dynamic_cast<CRuleDescDisclaimer*>(rules[static_cast<size_t>(number) - 1].Get());
    if (!rule)
        std::fprintf(stderr, "KvOrdzSettingsTool: rule %s is no footer rule\n", text);
    return rule;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    CSettingsRules settings(nullptr);
    const CSettingsRules::LoadResult loaded = settings.Load();
    if (loaded == CSettingsRules::LoadResult::Unreadable || loaded == CSettingsRules::LoadResult::Damaged) {
        // Saving would lose what could not be read.
        std::fprintf(stderr, "KvOrdzSettingsTool: %s\n", ForTerminal(settings.GetLoadErrorText(loaded)).c_str());
        return 1;
    }
    if (command == "list" && argc == 2) {
        List(settings);
        return 0;
    }
    if ((command != "enable" && command != "disable") || argc < 3)
        return Usage();
    CRuleDescDisclaimer* rule = FindRule(settings, argv[2]);
    if (!rule)
        return 1;
    rule->SetEnabled(command == "enable");
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const size_t equals = option.find('=');
        const std::string name = option.substr(0, equals);
        if (command != "enable" || equals == std::string::npos || equals + 1 == option.size())
            return Usage();
        if (name != "--senders" && name != "--recipients")
            return Usage();
        CUserFiltersCollection users;
        std::string error;
        if (!ParseUsers(option.substr(equals + 1), name == "--recipients", users, error)) {
            std::fprintf(stderr, "KvOrdzSettingsTool: %s: %s\n", name.c_str(), error.c_str());
            return Usage();
        }
        if (name == "--senders")
            rule->SetAcceptedSenders(users);
        else
            rule->SetAcceptedRecipients(users);
    }
    if (!settings.Save()) {
        std::fprintf(stderr, "KvOrdzSettingsTool: %s cannot be written\n", ForTerminal(settings.GetFilePath()).c_str());
        return 1;
    }
    List(settings);
    return 0;
}
