// The designer's page is drawn as the program draws it, without OpenGL
// (which the offscreen platform lacks), before the test main makes the
// application object.
#include "htmleditor/html/webengine/SoftwareRendering.h"

namespace {

const bool kSoftwareRendering = [] {
    Html::UseSoftwareRendering();
    return true;
}();

}  // namespace
