/*
 * Creates an archive file under the first free name. Each try opens a name exclusively, and only
 * EEXIST moves on to the next name. The tries run in one order: the bare title, then
 * kRandomNameAttempts random numbers, then every number below numberedNames once, starting at a
 * random point.
 */
#include "processor/UniqueArchiveFile.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/win32/FileSystem.h"
#include "platform/win32/Random.h"
#include "platform/win32/WinError.h"
#include "rules/ArchiveFileName.h"

namespace Archive {
namespace {

// The number put after the title by attempt `attempt` (0 has none).
int NumberOf(int attempt, int firstInTurn, int numberedNames)
{
    if (attempt <= kRandomNameAttempts)
        return Platform::Rand() % numberedNames;
    // Attempt 65 gives firstInTurn, 66 the next number, and so on with wrapping: with 10 names and
    // firstInTurn 7, attempts 65 to 74 give 7, 8, 9, 0 … 6.
    return (firstInTurn + attempt - kRandomNameAttempts - 1) % numberedNames;
}

}  // namespace

Platform::UniqueFd CreateUniqueArchiveFile(const Platform::InstallFolder& folder, const CStringA& title,
                                           const Platform::Making& making, CStringA& name, DWORD& error,
                                           int numberedNames)
{
    // Where the numbers taken in turn start: threads that got there
    // together part at once.
    const int firstInTurn = (Platform::Rand() * (KV_RAND_MAX + 1) + Platform::Rand()) % numberedNames;
    for (int attempt = 0; attempt <= kRandomNameAttempts + numberedNames; ++attempt) {
        name = attempt == 0 ? title + kArchiveFileExtension
                            : title + CStringA(std::to_string(NumberOf(attempt, firstInTurn, numberedNames)).c_str()) +
                                  kArchiveFileExtension;
        std::string why;
        Platform::UniqueFd file =
            folder.CreateFile(Platform::ToOsPath(std::string_view(name.GetString())), O_WRONLY, making, why);
        if (file)
            return file;
        // Any other failure ends the search at once, with errno mapped to a Win32 code.
        if (errno != EEXIST) {
            error = Platform::Win32ErrorFromErrno(errno);
            return {};
        }
    }
    error = ERROR_FILE_EXISTS;
    return {};
}

}  // namespace Archive
