// The settings a message is sent with. A new configuration sends through the
// pickup folder (sendusing 1) named by Platform::GetPickupFolder.
#pragma once

#include <memory>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ObjectRoot.h"

namespace Cdo {

class ConfigurationStore;

class CCdoConfiguration : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCdoConfiguration, &CLSID_Configuration>,
                          public IConfiguration {
public:
    KV_COM_INTERFACES(IConfiguration)

    HRESULT FinalConstruct();

    HRESULT get_Fields(Fields** fields) override;

protected:
    CCdoConfiguration() = default;
    ~CCdoConfiguration() = default;

private:
    std::shared_ptr<ConfigurationStore> m_store;
};

}  // namespace Cdo
