#include "platform/adsi/AdsSystemInfo.h"

#include "platform/adsi/DirectoryBackends.h"
#include "platform/com/ComApi.h"
#include "platform/win32/CodePage.h"

namespace Adsi {

HRESULT CADSystemInfoImpl::get_DomainDNSName(BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    std::string name;
    const DirectoryStatus status = GetDirectoryBackend()->GetDomainDnsName(name);
    if (status.Failed())
        return status.hr;
    const std::u16string text = Platform::Utf8ToUtf16(name);
    *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

namespace {

// The class is there as soon as the library is loaded; the library is never
// unloaded, so it is never taken away again.
[[maybe_unused]] const bool g_registered = [] {
    Com::RegisterBuiltInClass(CLSID_ADSystemInfo, "ADSystemInfo", &CADSystemInfoImpl::CreateInstance);
    return true;
}();

}  // namespace

}  // namespace Adsi
