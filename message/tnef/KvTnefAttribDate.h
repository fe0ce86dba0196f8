// A date attribute value (attAttachCreateDate, attAttachModifyDate).
#pragma once

#include "base/CRefCountPtr.h"
#include "message/tnef/KvTnefRawData.h"

class KvTnefAttribDate {
public:
    // An OLE automation date in the time the stream is to show (TNEF dates
    // are the writer's local time); status 0 means valid.
    KvTnefAttribDate(double date, int status) : m_date(date), m_status(status) {}
    virtual ~KvTnefAttribDate();

    // Fourteen bytes: year, month, day, hour, minute, second and the day of
    // the week (Sunday = 0) as u16; all 0xFFFF for an invalid date.
    CRefCountPtr<KvTnefRawData> ToRawData() const;

private:
    double m_date;
    int m_status;
};
