/*
 * Carries out the register and unregister commands. It checks the single argument and makes sure
 * the module's path survives a round trip through the ANSI code page. It then starts COM and
 * registers the event classes, and when registering it installs the configured virtual servers'
 * event sources. Finally it loads the module, calls its entry point, and maps the outcome to a
 * sysexits code that the command returns.
 */
#include "platform/smtpsvc/ModuleRegistration.h"

#include <sysexits.h>

#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CommandHelp.h"
#include "platform/smtpsvc/NameText.h"
#include "platform/smtpsvc/SmtpEventSystem.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Format.h"
#include "platform/win32/KernelFolders.h"
#include "platform/win32/Module.h"

namespace SmtpSvc {
namespace {

// Gives "0x" and the eight hex digits of the result, then the system's one-line message for it
// when there is one. Without message text the separating space is left out as well.
std::string DescribeStatus(HRESULT hr)
{
    const std::string text = Platform::GetSystemMessageLine(static_cast<DWORD>(hr));
    return Platform::FormatString<char>("0x%08X%s%s", static_cast<unsigned>(hr), text.empty() ? "" : " ",
                                        text.c_str());
}

}  // namespace

int RunModuleRegistration(const std::vector<std::string>& args, bool doRegister, std::ostream& out,
                          std::ostream& err)
{
    const char* const command = doRegister ? "register" : "unregister";
    const char* const entry = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
    if (args.size() != 1 || args[0].empty())
        return UsageError(err, command, args.size() > 1 ? "it takes one MODULE" : "no MODULE given");
    // A name without a folder would be looked up in the library path.
    const std::string path = args[0].find('/') == std::string::npos ? "./" + args[0] : args[0];
    // Modules are loaded by ANSI names: one the code page cannot spell
    // would be loaded under a name nobody typed. The installation folder's
    // own name is kept as typed, whatever its letters.
    Platform::KeepInstallationFolder();
    const std::string ansiPath = Platform::FromOsPath(path);
    // Converting to ANSI and back must give the same path. If any character changes on the way,
    // the name cannot be spelled, and it is reported escaped.
    if (Platform::ToOsPath(ansiPath) != path) {
        err << "KvSmtpSvc " << command << ": \"" << EscapeName(path)
            << "\" cannot be loaded: its name has characters the ANSI code page lacks\n";
        return EX_NOINPUT;
    }

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterEventClasses();
    if (doRegister) {
        // Sources are installed only when registering, and before the module is loaded, so
        // whatever the module registers finds them there. Unregistering leaves them as they are.
        const HRESULT hr = InstallEventSources(GetConfiguredVirtualServers());
        if (FAILED(hr)) {
            err << "KvSmtpSvc " << command << ": the event sources cannot be written: " << DescribeStatus(hr) << "\n";
            return EX_CANTCREAT;
        }
    }
    HMODULE module = LoadLibraryA(ansiPath.c_str());
    if (!module) {
        err << "KvSmtpSvc " << command << ": \"" << path << "\" cannot be loaded: " << Platform::GetLastModuleLoadError()
            << "\n";
        return EX_NOINPUT;
    }
    const auto function = reinterpret_cast<DllRegisterServerFunc>(GetProcAddress(module, entry));
    int code = EX_OK;
    if (!function) {
        err << "KvSmtpSvc " << command << ": \"" << path << "\" has no " << entry << "\n";
        code = EX_SOFTWARE;
    } else if (const HRESULT hr = function(); hr == HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)) {
        err << "KvSmtpSvc " << command << ": \"" << EscapeName(path)
            << "\": its class is not registered, since its folder's name has characters the ANSI code page lacks "
               "and only a module of the installation folder (beside registry.reg) may be registered by such a name\n";
        code = EX_SOFTWARE;
    } else if (FAILED(hr)) {
        err << "KvSmtpSvc " << command << ": " << entry << " of \"" << path << "\" failed: " << DescribeStatus(hr)
            << "\n";
        code = EX_SOFTWARE;
    } else {
        out << entry << " of \"" << path << "\" succeeded.\n";
    }
    // Reached from each of the four outcomes after a successful load, so the module is released
    // and COM ended whatever the entry point returned.
    FreeLibrary(module);
    CoUninitialize();
    return code;
}

}  // namespace SmtpSvc
