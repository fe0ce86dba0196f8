/*
 * Keeps directory times as seconds since 1970. Save writes only their low 32 bits, Load reads them
 * back sign-extended, and ToString formats them in the local time zone.
 */
#include "rules/ad/KvADValueTime.h"

#include <ctime>

namespace AD {

KvADValueTime::KvADValueTime() = default;
KvADValueTime::~KvADValueTime() = default;

void KvADValueTime::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1).WriteInt(static_cast<int32_t>(m_elements.size()));
    for (const int64_t element : m_elements)
        archive.WriteInt(static_cast<int32_t>(static_cast<uint32_t>(element & 0xFFFFFFFF)));
}

void KvADValueTime::Load(KvMemoryArchive& archive)
{
    m_elements.clear();
    ReadValueBody(archive, [&] {
        int32_t element = 0;
        if (!ReadIntItem(archive, element))
            return false;
        m_elements.push_back(element);  // sign-extended
        return true;
    });
}

CStringW KvADValueTime::ToString() const
{
    CStringW text;
    for (const int64_t element : m_elements) {
        char buffer[128] = {};
        const time_t t = static_cast<time_t>(element);
        struct tm local {};
        if (localtime_r(&t, &local) == nullptr || strftime(buffer, sizeof(buffer), "%Y.%m.%d %H:%M", &local) == 0)
            buffer[0] = 0;
        AppendElementText(text, CStringW(buffer));
    }
    return text;
}

bool KvADValueTime::FromSystemTime(const SYSTEMTIME& time, int64_t& secondsSince1970)
{
    if (time.wYear < 1900 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 ||
        time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59)
        return false;
    struct tm local {};
    local.tm_year = time.wYear - 1900;
    local.tm_mon = time.wMonth - 1;
    local.tm_mday = time.wDay;
    local.tm_hour = time.wHour;
    local.tm_min = time.wMinute;
    local.tm_sec = time.wSecond;
    // -1 lets mktime decide whether daylight saving applies on that date, instead of forcing
    // standard time.
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    // mktime gives -1 for a local time it cannot represent.
    if (t == static_cast<time_t>(-1))
        return false;
    secondsSince1970 = t;
    return true;
}

}  // namespace AD
