// Makes the CDO and ADO classes creatable in every process that loads kvcom.
#include "platform/cdo/CAdoStream.h"
#include "platform/cdo/CCdoConfiguration.h"
#include "platform/cdo/CCdoMessage.h"
#include "platform/com/ComApi.h"

namespace {

// A static object: its constructor runs when the library's globals are initialized, registering
// three classes by CLSID and ProgID.
struct CdoClassRegistrar {
    CdoClassRegistrar()
    {
        // Each call pairs a CLSID and a ProgID with that class's CreateInstance as the creator.
        Com::RegisterBuiltInClass(CLSID_Message, "CDO.Message",
                                  static_cast<Com::CreatorFunc>(&Cdo::CCdoMessage::CreateInstance));
        Com::RegisterBuiltInClass(CLSID_Configuration, "CDO.Configuration",
                                  static_cast<Com::CreatorFunc>(&Cdo::CCdoConfiguration::CreateInstance));
        Com::RegisterBuiltInClass(CLSID_Stream, "ADODB.Stream",
                                  static_cast<Com::CreatorFunc>(&Cdo::CAdoStream::CreateInstance));
    }
} g_cdoClasses;

}  // namespace
