// OLE automation dates (days since 30 December 1899, the fraction being the
// time of day) and the calendar and FILETIME forms TNEF and MAPI store.
#pragma once

#include "platform/win32/WinTypes.h"

namespace OleDate {

// Calendar fields of a date, rounded to the second; the day of the week
// counts from Sunday = 0. False for a value that is not a number or lies
// outside the years 100 to 9999.
bool ToSystemTime(double date, SYSTEMTIME& time);

// The date of calendar fields (the day of the week is not read); false for
// fields out of range.
bool FromSystemTime(const SYSTEMTIME& time, double& date);

// 100-ns ticks since 1 January 1601 of calendar fields, without a change of
// time zone; false for dates before 1601.
bool ToFileTime(const SYSTEMTIME& time, FILETIME& fileTime);

// Local calendar time of the process's time zone as UTC; false when the
// time cannot be converted.
bool LocalToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc);

}  // namespace OleDate
