#include "rules/template/ReadTemplateFile.h"

#include <map>
#include <mutex>
#include <string>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/fs/FileStamp.h"
#include "platform/win32/FileSystem.h"
#include "rules/template/CTextFileReader.h"

namespace {

struct CachedTemplate {
    Platform::FileStamp stamp;
    UINT codePage;  // an ANSI file reads differently under another one
    CStringW text;
};

// A few files per rule: the cache holds every one read.
std::mutex g_lock;
std::map<std::string, CachedTemplate> g_cache;

}  // namespace

bool ReadTemplateFile(ILogFile* log, const CStringA& path, const char* failedFormat, const char* unknownError,
                      CStringW& text)
{
    try {
        const std::string osPath = Platform::ToOsPath(path.view());
        // Taken before reading: a change made meanwhile is read next time.
        const Platform::FileStamp stamp = Platform::GetFileStamp(osPath);
        {
            std::lock_guard<std::mutex> guard(g_lock);
            const auto it = g_cache.find(osPath);
            if (stamp.exists && it != g_cache.end() && it->second.stamp == stamp && it->second.codePage == GetACP()) {
                text = it->second.text;
                return true;
            }
        }
        CTextFileReader().ReadText(path, text);
        if (stamp.exists) {
            std::lock_guard<std::mutex> guard(g_lock);
            g_cache[osPath] = {stamp, GetACP(), text};
        }
        return true;
    } catch (const Error::KvException& e) {
        log->WriteError(StrFormat(failedFormat, e.GetErrorText()), 0);
    } catch (...) {
        log->WriteError(unknownError, 0);
    }
    return false;
}
