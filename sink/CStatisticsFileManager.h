// File names of the statistics folder: one file per day, "2026.12.14.csv".
#pragma once

#include "sink/KvLogFileManager.h"

class CStatisticsFileManager : public Error::KvLogFileManager {
public:
    CStatisticsFileManager(const char* folderPath, int keepCount, DWORD sizeLimit, const char* extension)
        : KvLogFileManager(folderPath, keepCount, sizeLimit, extension)
    {
    }

    // The day's name; the number is not part of it.
    CStringA FormatFileName(time_t time, int number) const override;
    // Year, month and day; the number is 0.
    bool ParseFileName(const char* title, int& year, int& month, int& day, int& number) const override;
};
