#include "sink/InstallationCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "base/KvFolders.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/SharedRetryDelays.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"
#include "rules/CRuleDescDisclaimer.h"
#include "processor/IPostCategorizeProc.h"
#include "rules/CSettingsRules.h"
#include "sink/CLogFile.h"
#include "sink/CStatisticsFile.h"
#include "sink/ProcessorModulePath.h"

namespace {

// What a line says (KvCheckReportFunc): a problem, or one that keeps the
// service from starting.
enum Kind { kInformation = 0, kProblem = 1, kBlocking = 2 };

struct Line {
    int problem;  // a Kind
    std::string text;
};

// The folder settings.dat names, or the one of that name beside the modules.
std::string FolderOrBeside(const CStringA& configured, const char* name)
{
    std::string path = Platform::ToOsPath(configured.view());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path.empty() ? Platform::ToOsPath(GetModulePath(KV_THIS_MODULE).GetFolder().Combine(name).view()) : path;
}

// The file of a log or statistics folder that the next message writes: the
// name the writer's own manager gives (today's newest while below its size
// limit, else today's next), found the same way, so a copy beside it (an
// editor's "~", a ".keep") is never taken for it. One made by another user
// (root) loses every line or row of the day, and so does anything else at
// its name (a link, a FIFO, a socket). It is opened as a delivery opens it,
// so what keeps a delivery from writing it is named here too.
void CheckTodaysFile(std::vector<Line>& lines, const char* what, Error::KvLogFileManager& manager)
{
    manager.Scan(false);
    const std::string path = Platform::ToOsPath(manager.FileToWrite().view());
    std::string name, error;
    const Platform::InstallFolder folder = Platform::InstallFolder::OfFile(path, name, error);
    if (!folder) {
        if (errno != ENOENT)
            lines.push_back({kProblem, std::string("the ") + what + " folder cannot be used: " + error});
        return;
    }
    const Platform::UniqueFd file = folder.OpenFile(name, O_WRONLY | O_APPEND, error);
    if (file)
        lines.push_back({kInformation, std::string("Today's ") + what + " file: " + path});
    else if (errno != ENOENT)
        lines.push_back({kProblem, std::string("today's ") + what + " file cannot be written by this user: " + error});
    else
        lines.push_back({kInformation, std::string("Today's ") + what + " file: " + path + " (made by the next message)"});
}

// The templates of an enabled rule are read for every message it takes.
void CheckTemplates(std::vector<Line>& lines, const CRuleDescBase& rule)
{
    const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(&rule);
    if (!footer)
        return;
    for (const CStringA* path : {&footer->GetTextTemplatePath(), &footer->GetHtmlTemplatePath()}) {
        const std::string file = Platform::ToOsPath(path->view());
        if (!file.empty() && ::access(file.c_str(), R_OK) != 0)
            lines.push_back({kProblem, "Rules: the template '" + file + "' of the rule '" + rule.GetName().str() +
                                         "' " + (::access(file.c_str(), F_OK) == 0 ? "cannot be read by this user"
                                                                                    : "is missing") +
                                         "; its messages go out without the footer"});
    }
}

// A folder that settings.dat names instead of the one beside the modules
// (which the SMTP service checks itself), looked at by the walk that makes
// the installation's folders: a link to a folder that is gone is named.
void CheckConfiguredFolder(std::vector<Line>& lines, const char* name, const CStringA& configured)
{
    const std::string path = FolderOrBeside(configured, name);
    if (path == FolderOrBeside(CStringA(), name))
        return;
    const std::string shown = std::string("Folder ") + name + " (settings.dat): " + path;
    const std::string named = std::string("the folder ") + name + " that settings.dat names (" + path + ")";
    Platform::InstallFolder folder;
    std::string error;
    switch (Platform::LookAtFolder(path, folder, error)) {
    case Platform::FolderLook::There:
        if (::faccessat(folder.Fd(), ".", W_OK | X_OK, 0) == 0)
            lines.push_back({kInformation, shown + ", writable"});
        else
            lines.push_back({kProblem, named + " cannot be written by this user"});
        return;
    case Platform::FolderLook::WouldBeMade:
        lines.push_back({kInformation, shown + ", missing, made when first needed"});
        return;
    case Platform::FolderLook::CannotBeMade:
        lines.push_back({kProblem, named + " is missing, and this user cannot make it: " + error});
        return;
    case Platform::FolderLook::Unusable:
        lines.push_back({kProblem, named + " cannot be used: " + error});
        return;
    }
}

void CheckRules(std::vector<Line>& lines)
{
    CSettingsRules settings(KV_THIS_MODULE);
    // Paths are shown as the kernel has them: the folder's name may be one
    // the ANSI code page cannot spell.
    const std::string path = Platform::ToOsPath(settings.GetFilePath().view());
    // Loading without the file would make the sample rules and their folders.
    if (::access(path.c_str(), F_OK) != 0) {
        lines.push_back({kProblem, "Rules: no settings file '" + path +
                                   "'; the sample rules stand in, none of them enabled (KvOrdzSettingsTool enable N)"});
        return;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        lines.push_back({kBlocking, "Rules: the settings file '" + path +
                                        "' cannot be read by this user; no message gets a footer"});
        return;
    }
    const CSettingsRules::LoadResult loaded = settings.Load();
    switch (loaded) {
    case CSettingsRules::LoadResult::SampleRules:
        lines.push_back({kProblem, "Rules: the settings file '" + path + "' went away while it was read"});
        return;
    case CSettingsRules::LoadResult::Unreadable:
        lines.push_back({kProblem, "Rules: the settings file '" + path +
                                   "' is empty or cannot be read by this user; no message gets a footer"});
        return;
    case CSettingsRules::LoadResult::Damaged:
        lines.push_back({kProblem, "Rules: " + settings.GetLoadErrorText(loaded).str()});
        break;
    case CSettingsRules::LoadResult::Loaded:
        break;
    }
    const CToolsFileSettings& tools = settings.GetToolsSettings();
    CheckConfiguredFolder(lines, "Logs", tools.GetLogsFolder());
    CheckConfiguredFolder(lines, "Statistics", tools.GetStatisticsFolder());
    CheckConfiguredFolder(lines, "Archive", tools.GetArchiveFolder());
    const CRefCountPtr<Error::KvLogFileManager> log(CLogFile::NewManager(tools.GetLogDaysToKeep()));
    CheckTodaysFile(lines, "log", *log);
    const CRefCountPtr<Error::KvLogFileManager> statistics(
        CStatisticsFile::NewManager(tools.GetStatisticsFolder(), tools.GetStatisticsDaysToKeep()));
    CheckTodaysFile(lines, "statistics", *statistics);
    size_t enabled = 0;
    for (const CRuleDescBasePtr& rule : settings.GetRules()) {
        if (!rule->IsEnabled())
            continue;
        ++enabled;
        CheckTemplates(lines, *rule);
    }
    if (enabled == 0)
        lines.push_back({kProblem, "Rules: no rule of '" + path + "' is enabled; no message gets a footer"});
    else
        lines.push_back({kInformation, "Rules: " + std::to_string(enabled) + " of " +
                                    std::to_string(settings.GetRules().size()) + " enabled in '" + path + "'"});
}

// The processing library is loaded for the first message: one this user
// cannot load would cost every message its footer.
void CheckProcessorModule(std::vector<Line>& lines)
{
    CStringA warning;
    const KvFsPathA path = ResolveProcessorModulePath(KV_THIS_MODULE, kDefaultProcessorModule, warning);
    if (!warning.IsEmpty())
        lines.push_back({kInformation, "Processing library: " + warning.str()});
    const std::string shown = Platform::ToOsPath(path.view());
    const HMODULE module = LoadLibraryA(path);
    if (!module) {
        lines.push_back({kBlocking, "the processing library " + shown + " cannot be loaded by this user (" +
                                        DescribeLoadFailure(path) + "); no message gets a footer"});
        return;
    }
    if (!GetProcAddress(module, kGetPostCategorizeProcExport))
        lines.push_back({kBlocking, "the processing library " + shown + " lacks its export " +
                                        kGetPostCategorizeProcExport + "; no message gets a footer"});
    else
        lines.push_back({kInformation, "Processing library: " + shown});
    FreeLibrary(module);
}

// A sentence that goes on after `text`: its full stop would end it.
std::string WithoutFinalStop(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The directory the settings name, for the lines of the check.
std::string CheckedDirectory()
{
    return Adsi::DescribeDirectory(Adsi::ReadDirectoryConfig());
}

// Directory values that are passed over (a malformed LdapUri entry, a TLS
// file that cannot be read, a number out of range); one that makes the
// directory unusable is named by the directory's own check.
void CheckDirectorySettings(std::vector<Line>& lines)
{
    for (const std::string& warning : Adsi::ReadDirectoryConfig().warnings)
        lines.push_back({kProblem, "Directory settings: " + warning});
}

// Each server of a list of several on its own: one that cannot be reached
// costs every message its time-out even while a later one answers. The
// shared retry state must be usable for the delays to spare them that.
void CheckEachServer(std::vector<Line>& lines)
{
    const Adsi::DirectoryConfig config = Adsi::ReadDirectoryConfig();
    if (!config.useLdap || !config.unusable.empty())
        return;
    if (const std::string problem = Adsi::SharedRetryDelays::Problem(config.retryStateFile); !problem.empty())
        lines.push_back({kProblem, problem});
    const struct {
        const char* name;
        Adsi::Provider provider;
        const std::string& uris;
    } lists[] = {{"LdapUri", Adsi::Provider::Ldap, config.ldapUri},
                 {"GcUri", Adsi::Provider::GlobalCatalog, config.gcUri}};
    // What the servers taught is written once, not once per server.
    const Adsi::SharedRetryDelays::Hold hold;
    for (const auto& list : lists) {
        const std::vector<std::string> uris = Adsi::SplitUriList(list.uris);
        // One server alone is named by the check of the whole directory.
        if (uris.size() < 2)
            continue;
        for (const std::string& uri : uris) {
            if (!Adsi::LdapUriProblemOf(uri).empty())
                continue;  // named with the settings
            Adsi::DirectoryConfig one = config;
            one.ldapUri = list.provider == Adsi::Provider::Ldap ? uri : std::string();
            one.gcUri = list.provider == Adsi::Provider::GlobalCatalog ? uri : std::string();
            const Adsi::DirectoryStatus status = Adsi::CreateDirectoryBackend(one)->Connect(list.provider);
            if (status.Failed())
                lines.push_back({kProblem, "Directory server " + uri + " of " + list.name + " cannot be used: " +
                                               WithoutFinalStop(status.message) +
                                               "; messages pass it over for the other servers listed"});
        }
    }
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
        if (status.hr == HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT))
            status.message = "the search base '" + root + "' (BaseDn) is not in the directory: " + status.message;
    }
    if (status.Failed())
        lines.push_back({kProblem,
                         "Directory (" + CheckedDirectory() + "): cannot be used: " +
                             (status.message.empty() ? std::string("error ") + std::to_string(status.hr)
                                                     : WithoutFinalStop(status.message)) +
                             "; where a rule asks it, messages go out without their footer"});
    else
        lines.push_back({kInformation, "Directory: " + CheckedDirectory() + "; search root " + root});
}

}  // namespace

int KvCheckInstallation(KvCheckReportFunc report, void* context)
{
    std::vector<Line> lines;
    try {
        CheckRules(lines);
        CheckProcessorModule(lines);
        CheckDirectorySettings(lines);
        CheckEachServer(lines);
        CheckDirectory(lines);
    } catch (...) {
        lines.push_back({kProblem, "The check of the rules and the directory failed"});
    }
    int problems = 0;
    for (const Line& line : lines) {
        problems += line.problem != kInformation ? 1 : 0;
        if (report)
            report(context, line.problem, line.text.c_str());
    }
    return problems;
}
