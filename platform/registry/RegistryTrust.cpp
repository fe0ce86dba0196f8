#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/Registry.h"

namespace {

// Owned by root or by this process's user, and writable by no one else (a
// root group may write).
bool IsOwnedAndWritableOnlyByUs(const struct stat& st)
{
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    if ((st.st_mode & S_IWGRP) && st.st_gid != 0)
        return false;
    // Others may write into a sticky folder without replacing root's files.
    if (st.st_mode & S_IWOTH)
        return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    return true;
}

}  // namespace

namespace Platform {

std::string CheckRegistryFileTrust(RegistryHive hive)
{
    const std::string file = GetRegistryFilePath(hive);
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0)
        return {};  // no file, no value to trust
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash ? slash : 1);
    struct stat folderStat {};
    if (!IsOwnedAndWritableOnlyByUs(st) || stat(folder.c_str(), &folderStat) != 0 || !IsOwnedAndWritableOnlyByUs(folderStat))
        return "The registry file \"" + file + "\" can be changed by other users.";
    return {};
}

}  // namespace Platform
