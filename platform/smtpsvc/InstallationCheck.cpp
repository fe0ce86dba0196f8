#include "platform/smtpsvc/InstallationCheck.h"

#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "platform/cdo/PickupFile.h"
#include "platform/com/ComApi.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/CommandHelp.h"
#include "platform/smtpsvc/CPostCategorizeDispatcher.h"
#include "platform/smtpsvc/ProcessingNote.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/SwitchUser.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/CodePage.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace SmtpSvc {
namespace {

// Folders the service reads.
const char* const kDataFolders[] = {"Templates", "Data"};
// Folders the service writes into, beside the program (the pickup folder
// comes from the registry).
const char* const kWrittenFolders[] = {"Logs", "Statistics", "Archive", "Temp"};
constexpr char kSinkModule[] = "KvOrdzSink.so";
// What the sink module exports for this check.
using CheckReportFunc = void (*)(void* context, int problem, const char* text);
using CheckFunc = int (*)(CheckReportFunc report, void* context);

bool IsFolder(const std::string& osPath)
{
    struct stat st {};
    return ::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& osPath)
{
    struct stat st {};
    return ::stat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What the product's key says about the machine's registry file.
const char* ProductKeyState()
{
    HKEY key = nullptr;
    switch (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza", 0, KEY_READ, &key)) {
    case ERROR_SUCCESS:
        RegCloseKey(key);
        return "product key present";
    case ERROR_FILE_NOT_FOUND:
        return "no product key";
    case ERROR_BADDB:
        return "damaged";
    default:
        return "cannot be read";
    }
}

class Report {
public:
    // What a problem costs: kBlocking keeps the service from starting.
    static constexpr int kProblem = 1;
    static constexpr int kBlocking = 2;

    explicit Report(std::ostream& out) : m_out(out) {}
    void Line(const std::string& text) { m_out << text << "\n"; }
    void Problem(const std::string& text, int kind = kProblem)
    {
        m_out << "Problem: " << text << "\n";
        ++m_problems;
        if (kind == kBlocking)
            ++m_blocking;
    }
    int Problems() const { return m_problems; }
    int Blocking() const { return m_blocking; }

    static void FromSink(void* context, int problem, const char* text)
    {
        auto* report = static_cast<Report*>(context);
        if (problem)
            report->Problem(text ? text : "", problem);
        else
            report->Line(text ? text : "");
    }

private:
    std::ostream& m_out;
    int m_problems = 0;
    int m_blocking = 0;
};

// The machine registry holds the bindings, the directory settings and the
// installation's secret: the service reads it for every message. False
// when it cannot be used.
bool CheckMachineRegistry(Report& report, const std::string& user)
{
    const std::string path = Platform::GetRegistryFilePath(Platform::RegistryHive::Machine);
    if (path.empty()) {
        report.Line("Registry file (machine): (none)");
        return true;
    }
    if (!IsFile(path)) {
        report.Problem("the registry file " + path + " is missing: no sink is registered (KvSmtpSvc register)",
                       Report::kBlocking);
        return false;
    }
    const std::string state = ProductKeyState();
    if (state == "cannot be read" || state == "damaged") {
        report.Problem("the registry file " + path +
                           (state == "damaged" ? " is damaged"
                                               : " cannot be read by " + user +
                                                     " (it is readable by its group only: give it the service's group)"),
                       Report::kBlocking);
        return false;
    }
    report.Line("Registry file (machine): " + path + " (" + state + ")");
    return true;
}

void ReportUserRegistryFile(std::ostream& out)
{
    const std::string path = Platform::GetRegistryFilePath(Platform::RegistryHive::CurrentUser);
    out << "Registry file (user): " << (path.empty() ? "(none)" : path)
        << (!path.empty() && !IsFile(path) ? " (absent: empty)" : "") << "\n";
}

// Each virtual server's post-categorize event has a sink bound to it;
// without one every message passes without its footer.
void CheckBindings(Report& report, const std::string& folder)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterEventClasses();
    for (const int server : GetConfiguredVirtualServers()) {
        CPostCategorizeDispatcher dispatcher(server);
        std::vector<std::string> classes;
        std::string error;
        const std::string label = "virtual server " + std::to_string(server);
        if (!dispatcher.BoundSinkClasses(classes, error)) {
            report.Problem("the event bindings of " + label + " cannot be read: " + error);
        } else if (classes.empty()) {
            report.Problem("no sink is bound to the post-categorize event of " + label +
                           ": no message gets a footer (KvSmtpSvc register " + folder + "/" + kSinkModule + ")");
        } else {
            std::string names;
            for (const std::string& name : classes)
                names += (names.empty() ? "" : ", ") + name;
            report.Line("Sinks bound to " + label + ": " + names);
        }
    }
}

// A folder the service writes into: there and writable, or missing where
// it can make it. It is looked at by the walk a delivery makes it with, so
// what a delivery cannot make or use (a link to a folder that is gone, a
// link it does not follow) is named here.
Platform::InstallFolder CheckWrittenFolder(Report& report, const std::string& label, const std::string& path,
                                           const std::string& user)
{
    std::string error;
    Platform::InstallFolder folder;
    switch (Platform::LookAtFolder(path, folder, error)) {
    case Platform::FolderLook::There:
        if (::faccessat(folder.Fd(), ".", W_OK | X_OK, 0) == 0)
            report.Line("Folder " + label + ": writable");
        else
            report.Problem("the folder " + label + " (" + path + ") cannot be written by " + user);
        return folder;
    case Platform::FolderLook::WouldBeMade:
        if (label == "Pickup" && ::geteuid() == 0)
            // Root's deliver stays root where there is no pickup folder, and
            // makes it root's: a service user could then not use it.
            report.Line("Folder " + label + ": missing; root's deliver would make it root's, which only root's runs "
                        "may use (for a service user, make it first: install -d -o USER -g GROUP -m 0750 " + path +
                        ")");
        else
            report.Line("Folder " + label + ": missing, made when first needed");
        return {};
    case Platform::FolderLook::CannotBeMade:
        report.Problem("the folder " + label + " (" + path + ") is missing, and " + user + " cannot make it: " + error);
        return {};
    case Platform::FolderLook::Unusable:
        break;
    }
    if (errno == ENOTDIR)
        report.Problem(label + " (" + path + ") is no folder");
    else
        report.Problem("the folder " + label + " cannot be used: " + error);
    return {};
}

// The rules and the directory, as the sink module beside the program finds them.
void CheckWithSink(Report& report, const std::string& folder)
{
    const std::string path = folder + "/" + kSinkModule;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        report.Problem("the sink module cannot be loaded: " + std::string(why ? why : path), Report::kBlocking);
        return;
    }
    const auto check = reinterpret_cast<CheckFunc>(::dlsym(module, "KvCheckInstallation"));
    if (check)
        check(&Report::FromSink, &report);
    else
        report.Line("The sink module " + path + " checks nothing of its own");
    // Left loaded: its objects may live until the process ends.
}

// Becomes `name` (its groups too) when that is another user; false with the
// exit code when that cannot be done.
bool BecomeUser(const std::string& name, std::ostream& err, int& exitCode)
{
    std::string error;
    switch (SwitchToUser(name, error)) {
    case SwitchResult::Done:
        return true;
    case SwitchResult::NoSuchUser:
        exitCode = EX_NOUSER;
        break;
    case SwitchResult::NotPermitted:
        exitCode = EX_NOPERM;
        break;
    case SwitchResult::Failed:
        exitCode = EX_OSERR;
        break;
    }
    err << "KvSmtpSvc check: " << error << "\n";
    return false;
}

std::string CurrentUserName()
{
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "the user " + std::to_string(::geteuid());
}

// Every check, as the user the process runs as.
void CheckInstallation(Report& report, std::ostream& out)
{
    const std::string user = CurrentUserName();
    const std::string folder = FolderOf(Platform::GetModuleFilePathUtf8(nullptr));
    out << "Installation folder: " << folder << "\n";
    out << "Checked as: " << user
        << (::geteuid() == 0 ? " (who may write everywhere: --user=NAME checks for the user the service runs as)" : "")
        << "\n";
    const bool registryUsable = CheckMachineRegistry(report, user);
    ReportUserRegistryFile(out);
    out << "ANSI code page: " << GetACP() << "\n";
    for (const char* name : kDataFolders)
        out << "Folder " << name << ": " << (IsFolder(folder + "/" + name) ? "present" : "missing") << "\n";
    if (const Platform::InstallFolder pickup =
            CheckWrittenFolder(report, "Pickup", Platform::ToOsPath(Platform::GetPickupFolder()), user)) {
        if (const std::string problem = ProcessingNote::FolderProblem(pickup); !problem.empty())
            report.Problem(problem);
    }
    for (const char* name : kWrittenFolders)
        CheckWrittenFolder(report, name, folder + "/" + name, user);
    if (registryUsable)
        CheckBindings(report, folder);
    CheckWithSink(report, folder);
}

}  // namespace

int RunInstallationCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string user;
    for (const std::string& arg : args) {
        if (arg.rfind("--user=", 0) == 0 && arg.size() > 7) {
            user = arg.substr(7);
        } else {
            return UsageError(err, "check", "unexpected argument \"" + arg + "\"");
        }
    }
    int exitCode = 0;
    if (!user.empty() && !BecomeUser(user, err, exitCode))
        return exitCode;
    // Root without --user checks as the owner of the pickup folder: it does
    // not work by name in the folders that user may write.
    std::string became, error;
    if (user.empty() && !BecomeInstallationUser(std::string(), Platform::ToOsPath(Platform::GetPickupFolder()), became,
                                                error)) {
        err << "KvSmtpSvc check: started as root, it checks as the owner of the pickup folder, and cannot: " << error
            << "\n";
        return EX_OSERR;
    }
    if (!became.empty())
        out << "Checked as the owner of the pickup folder (run by root without --user)\n";

    Report report(out);
    CheckInstallation(report, out);
    if (report.Problems() == 0) {
        out << "No problem found.\n";
        return 0;
    }
    out << report.Problems() << (report.Problems() == 1 ? " problem" : " problems") << " found.\n";
    return EX_CONFIG;
}

bool CheckInstallationForService(std::ostream& err)
{
    std::ostringstream lines;
    Report report(lines);
    CheckInstallation(report, lines);
    if (report.Blocking() == 0)
        return true;
    std::istringstream read(lines.str());
    for (std::string line; std::getline(read, line);)
        if (line.rfind("Problem: ", 0) == 0)
            err << "KvSmtpSvc serve: " << line << "\n";
    err << "KvSmtpSvc serve: it cannot work so and does not start (KvSmtpSvc check --user=" << CurrentUserName()
        << " says what it finds)\n";
    return false;
}

}  // namespace SmtpSvc
