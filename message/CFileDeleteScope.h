// Deletes a file when the scope ends, however it ends.
#pragma once

#include "platform/win32/CStringT.h"

class CFileDeleteScope {
public:
    // An empty path deletes nothing.
    explicit CFileDeleteScope(const CStringA& path) : m_path(path) { }
    CFileDeleteScope(const CFileDeleteScope&) = delete;
    CFileDeleteScope& operator=(const CFileDeleteScope&) = delete;
    virtual ~CFileDeleteScope();

private:
    CStringA m_path;
};
