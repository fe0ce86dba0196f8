#include "htmleditor/ui/WebAddress.h"

namespace UI {

bool HasAddress(const CStringA& text)
{
    CStringA rest = text;
    rest.Replace("http://", "");
    return !rest.Trim().IsEmpty();
}

bool HasWebScheme(const CStringA& address)
{
    const std::string_view text = address.view();
    return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("ftp://");
}

}  // namespace UI
