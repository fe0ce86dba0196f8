/*
 * Opens the picture file dialog and tells whether a path lies on a remote file system. The answer
 * comes from statfs's file-system type, or from a test override kept in a function-local static.
 */
#include "htmleditor/ui/PictureFiles.h"

#include <sys/vfs.h>

#include <QFile>

#include "libraries/kvui/KvFileFilter.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {

constexpr int kIdsPictureFilter = 125;

std::function<bool(const QString&)>& NetworkCheck()
{
    // Empty until a test sets it; while it is empty, the real statfs check runs.
    static std::function<bool(const QString&)> check;
    return check;
}

// File systems whose files live on another machine.
bool IsNetworkFileSystem(unsigned long type)
{
    switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
        return true;
    default:
        return false;
    }
}

}  // namespace

QString BrowsePictureFile(QWidget* parent, const QString& path)
{
    return KvUi().OpenFileName(parent, QString(), path, KvQtFileFilter(KvString(kIdsPictureFilter)));
}

bool IsOnNetworkShare(const QString& path)
{
    if (NetworkCheck())
        return NetworkCheck()(path);
    struct statfs info {};
    // A path statfs cannot read, such as a missing file, counts as not on a network share.
    return ::statfs(QFile::encodeName(path).constData(), &info) == 0 &&
           IsNetworkFileSystem(static_cast<unsigned long>(info.f_type));
}

void SetNetworkShareCheckForTests(std::function<bool(const QString&)> check) { NetworkCheck() = std::move(check); }

}  // namespace UI
