/*
 * Unlinks the held path on destruction; an empty path is skipped.
 */
#include "message/CFileDeleteScope.h"

#include <unistd.h>

#include "platform/win32/FileSystem.h"

CFileDeleteScope::~CFileDeleteScope()
{
    if (!m_path.IsEmpty())
        ::unlink(Platform::ToOsPath(m_path.view()).c_str());
}
