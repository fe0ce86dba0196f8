/*
 * LinkPicture creates an anchor, gives it the address and the picture's alt text as its title,
 * puts it before the picture in the picture's parent, then moves the picture inside it.
 * UnlinkPicture reverses this by placing the picture before its link and then removing the link.
 */
#include "htmleditor/html/HtmlPictureLink.h"

#include "htmleditor/html/HtmlCall.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlNode";
}  // namespace

CHtmlAnchor LinkPicture(const CHtmlDocument& document, const CHtmlImage& picture, const char* href)
{
    const CHtmlAnchor link(document.CreateElement(KindAnchor));
    link.SetHref(href);
    link.SetTitle(picture.GetAlt());
    const CHtmlNode pictureNode = picture.GetNode();
    const NodeRef parent = KV_HTML_CALL(pictureNode.GetRef(), "Failed to get parent node IHTMLDOMNode interface.",
                                        engine.ParentNode(pictureNode.GetRef()));
    const CHtmlNode linkNode = link.GetElement().GetNode();
    // With no parent the link stays detached, though it still holds the picture after the append
    // below.
    if (parent)
        CHtmlNode(parent).InsertBefore(linkNode, pictureNode);
    // The link must be inserted first, because the picture is its reference point; appending then
    // moves the picture out of its old parent and into the link.
    linkNode.AppendChild(pictureNode);
    return link;
}

void UnlinkPicture(const CHtmlImage& picture, const CHtmlAnchor& link)
{
    const CHtmlNode linkNode = link.GetElement().GetNode();
    // The link is the reference point for the insertion, so the picture has to be moved out before
    // the link is removed.
    linkNode.GetParentNode().InsertBefore(picture.GetNode(), linkNode);
    linkNode.RemoveNode();
}

}  // namespace Html
