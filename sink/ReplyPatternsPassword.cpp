/*
 * Supplies the reply-pattern password. Read widens the registry string from ANSI when the key
 * opens and the value is non-empty, and otherwise returns Default.
 */
#include "sink/ReplyPatternsPassword.h"

#include "platform/registry/RegKey.h"
#include "platform/win32/CodePage.h"

namespace ReplyPatternsPassword {

std::u16string Default()
{
    return u"KvOrdzReply2009Px";
}

std::u16string Read()
{
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kRegistryKey, KEY_READ) == ERROR_SUCCESS) {
        CStringA value;
        // A failed query or an empty value falls back to the default, so the setting can never
        // give an empty password.
        if (key.QueryStringValue(kRegistryValue, value) == ERROR_SUCCESS && !value.IsEmpty())
            return Platform::ToWide(value.view());
    }
    return Default();
}

}  // namespace ReplyPatternsPassword
