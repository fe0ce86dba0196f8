// Qt WebEngine draws its pages through Qt Quick. With Qt Quick's software
// renderer the designer shows its page without OpenGL: offscreen, on a
// machine without a graphics driver, and over "ssh -X", where OpenGL
// rarely works. Call before the application object is made.
#pragma once

namespace Html {

void UseSoftwareRendering();

}  // namespace Html
