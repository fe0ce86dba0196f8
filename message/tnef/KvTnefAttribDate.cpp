/*
 * Turns a date attribute into its fourteen-byte TNEF data by way of the OLE date's SYSTEMTIME
 * fields.
 */
#include "message/tnef/KvTnefAttribDate.h"

#include <cstring>

#include "message/tnef/OleDate.h"

KvTnefAttribDate::~KvTnefAttribDate() = default;

CRefCountPtr<KvTnefRawData> KvTnefAttribDate::ToRawData() const
{
    WORD fields[7];
    SYSTEMTIME time{};
    if (m_status == 0 && OleDate::ToSystemTime(m_date, time)) {
        fields[0] = time.wYear;
        fields[1] = time.wMonth;
        fields[2] = time.wDay;
        fields[3] = time.wHour;
        fields[4] = time.wMinute;
        fields[5] = time.wSecond;
        fields[6] = time.wDayOfWeek;
    } else {
        // A nonzero status or a date ToSystemTime refuses sets every byte to 0xFF, so each of the
        // seven fields reads 0xFFFF.
        std::memset(fields, 0xFF, sizeof(fields));
    }
    return new KvTnefRawData(reinterpret_cast<const BYTE*>(fields), sizeof(fields));
}
