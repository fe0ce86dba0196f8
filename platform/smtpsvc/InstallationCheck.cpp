#include "platform/smtpsvc/InstallationCheck.h"

#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <string>

#include "platform/cdo/PickupFile.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/SwitchUser.h"
#include "platform/win32/CodePage.h"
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

void ReportRegistryFile(std::ostream& out, const char* label, Platform::RegistryHive hive, bool machine)
{
    const std::string path = Platform::GetRegistryFilePath(hive);
    out << label << (path.empty() ? "(none)" : path);
    if (!path.empty()) {
        if (!IsFile(path))
            out << " (absent: empty)";
        else if (machine)
            out << " (" << ProductKeyState() << ")";
    }
    out << "\n";
}

class Report {
public:
    explicit Report(std::ostream& out) : m_out(out) {}
    void Line(const std::string& text) { m_out << text << "\n"; }
    void Problem(const std::string& text)
    {
        m_out << "Problem: " << text << "\n";
        ++m_problems;
    }
    int Problems() const { return m_problems; }

    static void FromSink(void* context, int problem, const char* text)
    {
        auto* report = static_cast<Report*>(context);
        if (problem)
            report->Problem(text ? text : "");
        else
            report->Line(text ? text : "");
    }

private:
    std::ostream& m_out;
    int m_problems = 0;
};

// A folder the service writes into: there and writable, or missing where
// it can make it.
void CheckWrittenFolder(Report& report, const std::string& label, const std::string& path, const std::string& user)
{
    if (IsFolder(path)) {
        if (::access(path.c_str(), W_OK | X_OK) == 0)
            report.Line("Folder " + label + ": writable");
        else
            report.Problem("the folder " + label + " (" + path + ") cannot be written by " + user);
        return;
    }
    if (::access(path.c_str(), F_OK) == 0)
        report.Problem(label + " (" + path + ") is no folder");
    else if (::access(FolderOf(path).c_str(), W_OK | X_OK) == 0)
        report.Line("Folder " + label + ": missing, made when first needed");
    else
        report.Problem("the folder " + label + " (" + path + ") is missing, and " + user + " cannot make it");
}

// The rules and the directory, as the sink module beside the program finds them.
void CheckWithSink(Report& report, const std::string& folder)
{
    const std::string path = folder + "/" + kSinkModule;
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        report.Problem("the sink module cannot be loaded: " + std::string(why ? why : path));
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

}  // namespace

int RunInstallationCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string user;
    for (const std::string& arg : args) {
        if (arg.rfind("--user=", 0) == 0 && arg.size() > 7) {
            user = arg.substr(7);
        } else {
            err << "usage: KvSmtpSvc check [--user=NAME]\n";
            return EX_USAGE;
        }
    }
    int exitCode = 0;
    if (!user.empty() && !BecomeUser(user, err, exitCode))
        return exitCode;
    user = CurrentUserName();

    const std::string program = Platform::GetModuleFilePathUtf8(nullptr);
    const std::string folder = FolderOf(program);
    Report report(out);
    out << "Installation folder: " << folder << "\n";
    out << "Checked as: " << user
        << (::geteuid() == 0 ? " (who may write everywhere: --user=NAME checks for the user the service runs as)" : "")
        << "\n";
    ReportRegistryFile(out, "Registry file (machine): ", Platform::RegistryHive::Machine, true);
    ReportRegistryFile(out, "Registry file (user): ", Platform::RegistryHive::CurrentUser, false);
    out << "ANSI code page: " << GetACP() << "\n";
    for (const char* name : kDataFolders)
        out << "Folder " << name << ": " << (IsFolder(folder + "/" + name) ? "present" : "missing") << "\n";
    CheckWrittenFolder(report, "Pickup", Platform::ToOsPath(Platform::GetPickupFolder()), user);
    for (const char* name : kWrittenFolders)
        CheckWrittenFolder(report, name, folder + "/" + name, user);
    CheckWithSink(report, folder);

    if (report.Problems() == 0) {
        out << "No problem found.\n";
        return 0;
    }
    out << report.Problems() << (report.Problems() == 1 ? " problem" : " problems") << " found.\n";
    return EX_CONFIG;
}

}  // namespace SmtpSvc
