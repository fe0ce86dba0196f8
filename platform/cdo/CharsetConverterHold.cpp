#include "platform/cdo/CharsetConverterHold.h"

#include <dlfcn.h>
#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/eventlog/EventLog.h"

namespace Cdo {
namespace {

// Every charset name glibc knows (some 1,700 with their aliases, each
// spelled by its letters and digits) fits, both ways; a message cannot make
// this hold more.
constexpr size_t kMostHeld = 4096;

// The holds that learn, by the thread they learn on; the last on a thread
// is told. Also held while a hold learns or is released, so that a hold
// released on another thread is never told at the same time.
std::mutex g_lock;
std::vector<std::pair<std::thread::id, CharsetConverterHold*>> g_learning;

// Ends the learning of the holds of a thread when the thread ends: a thread
// started later may get its id.
struct LearningEndsWithThread {
    ~LearningEndsWithThread()
    {
        const std::lock_guard<std::mutex> guard(g_lock);
        const std::thread::id thread = std::this_thread::get_id();
        std::erase_if(g_learning, [thread](const auto& learning) { return learning.first == thread; });
    }
};
thread_local LearningEndsWithThread t_learningEnds;

using IconvOpen = iconv_t (*)(const char*, const char*);

// GMime's own g_mime_iconv_open, looked up in GMime's library itself, in
// whatever order the libraries of the process were loaded.
IconvOpen GMimeIconvOpen()
{
    static const IconvOpen open = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&g_mime_init), &info) || !info.dli_fname)
            return IconvOpen();
        void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<IconvOpen>(dlsym(library, "g_mime_iconv_open")) : IconvOpen();
    }();
    return open;
}

iconv_t OpenAsGMime(const char* to, const char* from)
{
    if (const IconvOpen open = GMimeIconvOpen())
        return open(to, from);
    // What GMime's does, should its own not be found.
    if (!to || !from)
        return reinterpret_cast<iconv_t>(-1);
    const std::string iconvTo = g_mime_charset_iconv_name(to);
    return iconv_open(iconvTo.c_str(), g_mime_charset_iconv_name(from));
}

// A name as the converter it opens: the letters and digits of GMime's iconv
// name in upper case, up to iconv's first '/'. Spellings glibc reads alike
// ("UTF-8", "utf8", "\"UTF-8", "UTF-8,,,,") are held once.
std::string ConverterKey(const char* name)
{
    std::string key;
    for (const char* c = g_mime_charset_iconv_name(name); *c && *c != '/'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return key;
}

}  // namespace

void CharsetConverterHold::Learn()
{
    static_cast<void>(&t_learningEnds);  // made on the thread's first hold, so its end is seen
    const std::lock_guard<std::mutex> guard(g_lock);
    g_learning.emplace_back(std::this_thread::get_id(), this);
}

void CharsetConverterHold::Release()
{
    const std::lock_guard<std::mutex> guard(g_lock);
    std::erase_if(g_learning, [this](const auto& learning) { return learning.second == this; });
    for (const iconv_t cd : m_held)
        iconv_close(cd);
    m_held.clear();
    m_keys.clear();
}

bool CharsetConverterHold::SeesGMimeOpens()
{
    static const bool seen = [] {
        CharsetConverterHold probe;
        probe.Learn();
        g_free(g_mime_utils_header_decode_text(nullptr, "=?iso-8859-2?q?a?="));
        if (probe.Held() != 0)
            return true;
        Platform::ReportToErrorAndLog(
            "Error",
            "GMime opens its charset converters past libkvcom's wrapper (GMime's library comes before libkvcom in "
            "this program's libraries): they are not held, and a message whose names take turns between charsets "
            "is read far more slowly",
            EVENTLOG_ERROR_TYPE);
        return false;
    }();
    return seen;
}

void CharsetConverterHold::Opened(const char* to, const char* from)
{
    const std::lock_guard<std::mutex> guard(g_lock);
    const std::thread::id thread = std::this_thread::get_id();
    const auto learning = std::find_if(g_learning.rbegin(), g_learning.rend(),
                                       [thread](const auto& entry) { return entry.first == thread; });
    if (learning != g_learning.rend())
        learning->second->Hold(to, from);
}

void CharsetConverterHold::Hold(const char* to, const char* from)
{
    if (m_held.size() >= kMostHeld)
        return;
    std::string key = ConverterKey(to) + '<' + ConverterKey(from);
    if (m_keys.count(key))
        return;
    const iconv_t cd = OpenAsGMime(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    m_held.push_back(cd);
    m_keys.insert(std::move(key));
}

}  // namespace Cdo

// GMime opens every converter it uses through this function, from its own
// library too: defined here, in a library loaded before GMime's, it is the
// one GMime calls. It opens as GMime's does and tells the hold that learns
// on this thread.
extern "C" iconv_t g_mime_iconv_open(const char* to, const char* from)
{
    const iconv_t cd = Cdo::OpenAsGMime(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1))
        Cdo::CharsetConverterHold::Opened(to, from);
    return cd;
}
