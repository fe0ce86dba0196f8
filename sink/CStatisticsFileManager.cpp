/*
 * Names statistics files by local date alone and reads that date back from a title. The manager
 * therefore keeps one file per day, and the sequence number is always 0.
 */
#include "sink/CStatisticsFileManager.h"

#include "base/StrFormat.h"
#include "sink/LogFileDate.h"

CStringA CStatisticsFileManager::FormatFileName(time_t time, int /*number*/) const
{
    const LogFileDate::LocalDate date = LogFileDate::LocalDateOf(time);
    // Month and day are zero-padded: year 2026, month 3, day 9 with extension csv give
    // '2026.03.09.csv'.
    return StrFormat("%d.%02d.%02d.%s", date.year, date.month, date.day, m_extension);
}

bool CStatisticsFileManager::ParseFileName(const char* title, int& year, int& month, int& day, int& number) const
{
    int values[3];
    if (!LogFileDate::ParseNumbers(title, "..", values, 3))
        return false;
    year = values[0];
    month = values[1];
    day = values[2];
    number = 0;
    return true;
}
