// Looks at and switches the footer rules of settings.dat beside the tool,
// for an installation set up without the administration program:
//
//   KvOrdzSettingsTool list
//   KvOrdzSettingsTool enable N [--senders=USERS] [--recipients=USERS]
//   KvOrdzSettingsTool disable N
//
// N counts the rules from 1, as `list` shows them. USERS is "everybody",
// "internal" (the users the directory knows), "external" (those it does not)
// (in any letter case) or a list of address patterns ("*@example.com;
// bob@example.org"), where "*" stands for any run of characters; it replaces
// the rule's accepted senders or recipients, and a repeated option adds to
// what the ones before it named. A pattern is compared with the address of the
// message's sender or recipient itself. A value that is neither a keyword
// nor a list of addresses and patterns with "*" is refused: a bare word
// such as "example.org" or "everyone" would match nobody, and so would a
// pattern with a blank inside. Without
// settings.dat the store holds its sample rules, so a fresh installation can
// enable one of them. The file is written whole to a temporary name and
// renamed into place. Arguments and output are in the terminal's character
// set; the stored texts are in the ANSI code page.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "rules/CAddressVector.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/KvEmailAddress.h"
#include "sink/tools/TerminalText.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: KvOrdzSettingsTool list\n"
                 "       KvOrdzSettingsTool enable N [--senders=USERS] [--recipients=USERS]\n"
                 "       KvOrdzSettingsTool disable N\n"
                 "USERS: everybody, internal, external or address patterns separated by ';'\n"
                 "       (\"*@example.com; bob@example.org\"); a repeated option adds to the one before\n");
    return 2;
}

// Stored texts are ANSI; the terminal has a character set of its own.
std::string ForTerminal(const CStringA& text)
{
    return TerminalText::FromWide(Platform::ToWide(text.view()));
}

// A path of the installation as the kernel has it: its folder may be one the
// ANSI code page cannot spell.
std::string PathForTerminal(const CStringA& path)
{
    return TerminalText::FromWide(Platform::ToWidePath(path.view()));
}

// A typed value as ANSI text; false with the reason when the terminal's set
// or the ANSI code page cannot hold it.
bool FromTerminal(const std::string& value, CStringA& ansi, std::string& error)
{
    std::u16string wide;
    if (!TerminalText::ToWide(value, wide)) {
        error = "\"" + value + "\" is not valid text in the terminal's character set";
        return false;
    }
    const std::string narrow = Platform::ToNarrow(wide);
    if (Platform::ToWide(narrow) != wide) {
        error = "\"" + value + "\" holds characters that the ANSI code page " + std::to_string(GetACP()) +
                " of the rules cannot hold";
        return false;
    }
    ansi = CStringA(narrow.c_str());
    return true;
}

// Keywords are compared without regard to letter case (A-Z).
bool IsKeyword(const std::string& value, const char* keyword)
{
    return CStringA(value.c_str()).CompareNoCase(keyword) == 0;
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
    const std::string text = ForTerminal(pattern);
    for (char c : pattern.view())
        if (static_cast<unsigned char>(c) <= ' ')
            return "\"" + text + "\" holds a blank: no address has one";
    if (KvEmailAddress(pattern).IsValid())
        return std::string();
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

// The users that the values of one option name together; false with the
// reason when one of them names none. "everybody" with anything else is
// still everybody.
bool ParseUsers(const std::vector<std::string>& values, bool recipients, CUserFiltersCollection& filters,
                std::string& error)
{
    filters = CUserFiltersCollection();
    bool everybody = false, internal = false, external = false;
    CAddressVector patterns;
    for (const std::string& value : values) {
        if (IsKeyword(value, "everybody")) {
            everybody = true;
            continue;
        }
        if (IsKeyword(value, "internal")) {
            internal = true;
            continue;
        }
        if (IsKeyword(value, "external")) {
            external = true;
            continue;
        }
        CStringA ansi;
        if (!FromTerminal(value, ansi, error))
            return false;
        const CAddressVector typed(ansi);
        if (typed.empty()) {
            error = "no users in \"" + value + "\"";
            return false;
        }
        for (const CStringA& pattern : typed) {
            error = RefusePattern(pattern);
            if (!error.empty())
                return false;
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
        }
    }
    if (everybody)
        return true;
    if (internal)
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterInternalUser));
    if (external)
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterExternalUser));
    // Both kinds compare the message's own address, which is all that an
    // outside user has.
    if (!patterns.empty() && recipients)
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterRecipientsSmtpAddress(patterns, true)));
    else if (!patterns.empty())
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterSmtpAddress(patterns, true)));
    return true;
}

void List(const CSettingsRules& settings)
{
    std::printf("%s\n", PathForTerminal(settings.GetFilePath()).c_str());
    int number = 0;
    for (const CRuleDescBasePtr& base : settings.GetRules()) {
        ++number;
        std::printf("%d. [%s] %s\n", number, base->IsEnabled() ? "on" : "off", ForTerminal(base->GetName()).c_str());
        const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(base.Get());
        if (!rule)
            continue;
        std::printf("   senders: %s\n   recipients: %s\n", Describe(rule->GetAcceptedSenders()).c_str(),
                    Describe(rule->GetAcceptedRecipients()).c_str());
        std::printf("   text: %s\n   html: %s\n", PathForTerminal(rule->GetTextTemplatePath()).c_str(),
                    PathForTerminal(rule->GetHtmlTemplatePath()).c_str());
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
    std::setlocale(LC_CTYPE, "");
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
    std::vector<std::string> senders, recipients;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const size_t equals = option.find('=');
        const std::string name = option.substr(0, equals);
        if (command != "enable" || equals == std::string::npos || equals + 1 == option.size())
            return Usage();
        if (name == "--senders")
            senders.push_back(option.substr(equals + 1));
        else if (name == "--recipients")
            recipients.push_back(option.substr(equals + 1));
        else
            return Usage();
    }
    for (const bool forRecipients : {false, true}) {
        const std::vector<std::string>& values = forRecipients ? recipients : senders;
        if (values.empty())
            continue;
        CUserFiltersCollection users;
        std::string error;
        const char* name = forRecipients ? "--recipients" : "--senders";
        if (!ParseUsers(values, forRecipients, users, error)) {
            std::fprintf(stderr, "KvOrdzSettingsTool: %s: %s\n", name, error.c_str());
            return Usage();
        }
        if (forRecipients)
            rule->SetAcceptedRecipients(users);
        else
            rule->SetAcceptedSenders(users);
    }
    CStringA problem;
    if (!settings.Save(&problem)) {
        std::fprintf(stderr, "KvOrdzSettingsTool: %s cannot be written: %s\n",
                     PathForTerminal(settings.GetFilePath()).c_str(), ForTerminal(problem).c_str());
        return 1;
    }
    if (!problem.IsEmpty())
        std::fprintf(stderr, "KvOrdzSettingsTool: %s\n", ForTerminal(problem).c_str());
    List(settings);
    return 0;
}
