#include "platform/cdo/GMimeCharsetTable.h"

#include <gmime/gmime.h>

#include <cstddef>
#include <mutex>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

std::mutex g_lock;
size_t g_users = 0;
bool g_grown = false;  // a use that may have added names ran since the table was emptied

}  // namespace

GMimeCharsetTableUse::GMimeCharsetTableUse(bool emptiesAtEnd) : m_emptiesAtEnd(emptiesAtEnd)
{
    detail::EnsureGMime();
    const std::lock_guard<std::mutex> guard(g_lock);
    ++g_users;
}

GMimeCharsetTableUse::~GMimeCharsetTableUse()
{
    const std::lock_guard<std::mutex> guard(g_lock);
    // Nothing of ours uses GMime now, and none can start before this ends
    // (some 30 microseconds).
    g_grown = g_grown || m_emptiesAtEnd;
    if (--g_users == 0 && g_grown) {
        g_grown = false;
        g_mime_charset_map_shutdown();
        g_mime_charset_map_init();
    }
}

}  // namespace Cdo
