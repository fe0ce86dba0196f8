#include "platform/smtpsvc/InstallationCheck.h"

#include <sys/stat.h>

#include <string>

#include "platform/registry/Registry.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"

namespace SmtpSvc {
namespace {

const char* const kDataFolders[] = {"Templates", "Data", "Logs", "Statistics"};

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

}  // namespace

int RunInstallationCheck(std::ostream& out)
{
    const std::string program = Platform::GetModuleFilePathUtf8(nullptr);
    const size_t slash = program.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);

    out << "Installation folder: " << folder << "\n";
    ReportRegistryFile(out, "Registry file (machine): ", Platform::RegistryHive::Machine, true);
    ReportRegistryFile(out, "Registry file (user): ", Platform::RegistryHive::CurrentUser, false);
    out << "ANSI code page: " << GetACP() << "\n";
    for (const char* name : kDataFolders)
        out << "Folder " << name << ": " << (IsFolder(folder + "/" + name) ? "present" : "missing") << "\n";
    return 0;
}

}  // namespace SmtpSvc
