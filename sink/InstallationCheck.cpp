#include "sink/InstallationCheck.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "base/KvFolders.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"

namespace {

struct Line {
    bool problem;
    std::string text;
};

// A folder that settings.dat names instead of the one beside the modules
// (which the SMTP service checks itself).
void CheckConfiguredFolder(std::vector<Line>& lines, const char* name, const CStringA& configured)
{
    std::string path = Platform::ToOsPath(configured.view());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string beside = Platform::ToOsPath(GetModulePath(KV_THIS_MODULE).GetFolder().Combine(name).view());
    if (path.empty() || path == beside)
        return;
    if (::access(path.c_str(), W_OK | X_OK) == 0)
        lines.push_back({false, std::string("Folder ") + name + " (settings.dat): " + path + ", writable"});
    else
        lines.push_back({true, std::string("the folder ") + name + " that settings.dat names (" + path +
                                   ") cannot be written by this user"});
}

void CheckRules(std::vector<Line>& lines)
{
    CSettingsRules settings(KV_THIS_MODULE);
    const std::string path = settings.GetFilePath().str();
    // Loading without the file would make the sample rules and their folders.
    if (::access(Platform::ToOsPath(path).c_str(), F_OK) != 0) {
        lines.push_back({true, "Rules: no settings file '" + path +
                                   "'; the sample rules stand in, none of them enabled (KvOrdzSettingsTool enable N)"});
        return;
    }
    const CSettingsRules::LoadResult loaded = settings.Load();
    switch (loaded) {
    case CSettingsRules::LoadResult::SampleRules:
        lines.push_back({true, "Rules: the settings file '" + path + "' went away while it was read"});
        return;
    case CSettingsRules::LoadResult::Unreadable:
        lines.push_back({true, "Rules: the settings file '" + path +
                                   "' is empty or cannot be read by this user; no message gets a footer"});
        return;
    case CSettingsRules::LoadResult::Damaged:
        lines.push_back({true, "Rules: " + settings.GetLoadErrorText(loaded).str()});
        break;
    case CSettingsRules::LoadResult::Loaded:
        break;
    }
    const CToolsFileSettings& tools = settings.GetToolsSettings();
    CheckConfiguredFolder(lines, "Logs", tools.GetLogsFolder());
    CheckConfiguredFolder(lines, "Statistics", tools.GetStatisticsFolder());
    CheckConfiguredFolder(lines, "Archive", tools.GetArchiveFolder());
    size_t enabled = 0;
    for (const CRuleDescBasePtr& rule : settings.GetRules())
        enabled += rule->IsEnabled() ? 1 : 0;
    if (enabled == 0)
        lines.push_back({true, "Rules: no rule of '" + path + "' is enabled; no message gets a footer"});
    else
        lines.push_back({false, "Rules: " + std::to_string(enabled) + " of " +
                                    std::to_string(settings.GetRules().size()) + " enabled in '" + path + "'"});
}

void CheckDirectory(std::vector<Line>& lines)
{
    const std::shared_ptr<Adsi::IDirectoryBackend> backend = Adsi::GetDirectoryBackend();
    std::string root;
    Adsi::DirectoryStatus status = backend ? backend->Connect(Adsi::Provider::Ldap)
                                           : Adsi::DirectoryStatus::Error(E_FAIL, "no directory is configured");
    if (!status.Failed())
        status = backend->GetSearchRoot(Adsi::Provider::Ldap, root);
    if (!status.Failed() && root.empty())
        status = Adsi::DirectoryStatus::Error(E_FAIL, "it holds no entry");
    std::vector<Adsi::DirectoryEntry> entries;
    if (!status.Failed()) {
        Adsi::SearchRequest request;
        request.base = root;
        request.scope = Adsi::SearchScope::Base;
        request.sizeLimit = 1;
        status = backend->Search(Adsi::Provider::Ldap, request, entries);
    }
    if (status.Failed())
        lines.push_back({true, "Directory: cannot be used: " +
                                   (status.message.empty() ? std::string("error ") + std::to_string(status.hr)
                                                           : status.message) +
                                   "; where a rule asks it, messages go out without their footer"});
    else
        lines.push_back({false, "Directory: " + root});
}

}  // namespace

int KvCheckInstallation(KvCheckReportFunc report, void* context)
{
    std::vector<Line> lines;
    try {
        CheckRules(lines);
        CheckDirectory(lines);
    } catch (...) {
        lines.push_back({true, "The check of the rules and the directory failed"});
    }
    int problems = 0;
    for (const Line& line : lines) {
        problems += line.problem ? 1 : 0;
        if (report)
            report(context, line.problem ? 1 : 0, line.text.c_str());
    }
    return problems;
}
