// The nine values of a message's statistics row, in column order, collected
// while the message passes the pipeline.
#pragma once

#include "platform/win32/CStringT.h"

class CStatsEntry {
public:
    CStatsEntry() = default;
    virtual ~CStatsEntry() = default;

    CStringA subject;
    CStringA dateTime;
    CStringA senderAddress;
    CStringA recipients;
    CStringA messageSize;
    CStringA attachmentsCount;
    CStringA attachments;
    CStringA direction;
    // "[name]" of every rule executed, in order, without separator.
    CStringA rulesApplied;
};
