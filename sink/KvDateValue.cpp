/*
 * Turns a moment or the current clock into a packed local date, with all parts zero when local
 * time fails.
 */
#include "sink/KvDateValue.h"

#include "platform/win32/Clock.h"

KvDateValue KvDateValue::Today()
{
    return FromTime(Platform::Time());
}

KvDateValue KvDateValue::FromTime(time_t time)
{
    struct tm local {};
    if (!localtime_r(&time, &local))
        return KvDateValue(0, 0, 0);
    return KvDateValue(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
