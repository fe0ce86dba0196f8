/*
 * Switches Qt Quick, and so WebEngine's drawing, to software rendering.
 */
#include "htmleditor/html/webengine/SoftwareRendering.h"

#include <QQuickWindow>

namespace Html {

void UseSoftwareRendering()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace Html
