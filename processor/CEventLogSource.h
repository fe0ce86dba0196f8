// Writes warnings for the administrator to the event log under one source.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class CEventLogSource {
public:
    explicit CEventLogSource(const CStringA& sourceName);
    CEventLogSource(const CEventLogSource&) = delete;
    CEventLogSource& operator=(const CEventLogSource&) = delete;
    ~CEventLogSource();

    // One event of `type` with category 1 and id 1000 and the text as its
    // one string; false when the source could not be registered or the
    // report failed.
    bool Report(const CStringA& text, int type);

private:
    HANDLE m_source;
};
