// The sink's services for the end-to-end tests, built as a module that lies
// in the test installation folder beside KvOrdzProc.so: its log, statistics,
// reply patterns, archive clean-up and directory cache work in that folder,
// as the sink's do in a real installation.
#include "platform/com/ComPtr.h"
#include "sink/CGlobalObjects.h"

extern "C" KV_COM_API IServicesContainer* KvE2eServices()
{
    return CGlobalObjects::GetInstance().GetServicesContainer().Detach();
}
