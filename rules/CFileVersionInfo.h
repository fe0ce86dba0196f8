// The file version of one of our binaries.
//
// Every program and module carries a fixed version record (VS_FIXEDFILEINFO,
// 52 bytes, signature 0xFEEF04BD) in its ELF section ".kvversion", put there
// at build time by kv_add_version_info (cmake/KvBuild.cmake). The record is
// read from the file itself, so the version of any binary can be read from
// its path, loaded or not.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

class CFileVersionInfo {
public:
    CFileVersionInfo() = default;
    // Reads the record of the module's file (null: the running program).
    explicit CFileVersionInfo(HMODULE module);
    virtual ~CFileVersionInfo() = default;

    // Reads the record of the binary at `file` (ANSI path). False, every part
    // 0, when the file cannot be read or carries no valid record.
    bool Create(const char* file);
    virtual void Reset();

    // n 0/1: low/high word of dwFileVersionLS, n 2/3: low/high word of
    // dwFileVersionMS; 0 for any other n.
    WORD GetVersionPart(int n) const;
    // "major.minor.build.revision" cut to `parts` numbers (at least one).
    CStringA GetFileVersionText(int parts) const;

    const VS_FIXEDFILEINFO& GetFixedInfo() const { return m_info; }

private:
    VS_FIXEDFILEINFO m_info{};
};
