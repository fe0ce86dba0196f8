// The archive clean-up service: removes the archive's day folders that are
// older than the retention, at most once a day per direction and again when
// the retention changes.
#pragma once

#include <string>

#include "platform/com/ObjectRoot.h"
#include "platform/win32/CStringT.h"
#include "sink/CServicesLog.h"
#include "sink/KvDateValue.h"
#include "sink/ServiceInterfaces.h"

class CRemoveOldArchivesImpl : public CComObjectRootEx<CComMultiThreadModel>, public IRemoveOldArchives {
public:
    static constexpr const char* kOutgoingFolder = "Outgoing";
    static constexpr const char* kInternalAndIncomingFolder = "Internal and Incoming";

    KV_COM_INTERFACES(IRemoveOldArchives)

    // Today counts as cleaned up in both directions.
    HRESULT FinalConstruct();

    // Day folders ("year-month-day") of root/<direction> whose local midnight
    // lies at least `days` whole days back are deleted with their content.
    // Symbolic links are never followed; a folder whose name reads as three
    // numbers but is no date is logged and skipped. Always S_OK.
    HRESULT RemoveOldArchives(const char* archiveRoot, int days, bool outgoing) override;
    void SetDaysToKeep(int days) override;

    // The container whose log gets the service's lines.
    void SetServices(IServicesContainer* services) { m_log.SetServices(services); }

    // Reads "%d-%d-%d" the way sscanf does: true when three numbers were read
    // (whatever follows them).
    static bool ParseDayFolderName(const char* name, int& year, int& month, int& day);

private:
    void CleanFolder(const std::string& folder, int days);

    KvDateValue m_lastOutgoing;
    KvDateValue m_lastInternalAndIncoming;
    int m_daysToKeep = 0;
    CServicesLog m_log;
};
