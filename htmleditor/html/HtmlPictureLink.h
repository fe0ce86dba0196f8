// Giving a picture a link and taking it away again, with the picture
// staying where it stands in the document.
#pragma once

#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/html/HtmlDocument.h"
#include "htmleditor/html/HtmlImage.h"

namespace Html {

// A new link with the address and the picture's alt text as its tooltip
// takes the picture's place (when it has one) and holds the picture.
CHtmlAnchor LinkPicture(const CHtmlDocument& document, const CHtmlImage& picture, const char* href);

// The picture takes its link's place; the link is removed.
void UnlinkPicture(const CHtmlImage& picture, const CHtmlAnchor& link);

}  // namespace Html
