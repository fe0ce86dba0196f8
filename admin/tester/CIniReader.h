// One INI file, read and written by section and key. Values are narrow
// (ANSI) text; the file holds them as UTF-8.
#pragma once

#include "platform/win32/CStringT.h"

class CIniReader {
public:
    explicit CIniReader(const CStringA& path) : m_path(path) {}
    virtual ~CIniReader() = default;

    // The value, or empty when the file, the section or the key is missing.
    CStringA GetString(const CStringA& section, const CStringA& key) const;
    // Writes the value (an empty one too); the file and its folder must be
    // writable, nothing is reported otherwise.
    void WriteString(const CStringA& section, const CStringA& key, const CStringA& value) const;

private:
    CStringA m_path;
};
