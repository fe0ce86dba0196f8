// Choosing a picture file for the picture and background pages.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace UI {

// The file dialog with the picture filter, opening on `path`; the chosen
// path, or empty when cancelled.
QString BrowsePictureFile(QWidget* parent, const QString& path);

// True when the file lies on a network file system (NFS, SMB, and the like).
bool IsOnNetworkShare(const QString& path);
// Test seam: while set, decides in place of the file system's type.
void SetNetworkShareCheckForTests(std::function<bool(const QString&)> check);

}  // namespace UI
