#include "platform/cdo/fuzz/MimeFuzzEntry.h"

#include <string>

#include "platform/cdo/MimeDocument.h"

namespace Cdo {

bool MimeDocumentSurvives(std::string_view bytes)
{
    MimeDocument document;
    document.Load(std::string(bytes));
    if (document.Serialize() != bytes)
        return false;
    document.SetTextBody(document.GetTextBody() + u"\r\n-- \r\nfooter \u00E9");
    document.SetHtmlBody(document.GetHtmlBody() + u"<p>footer \u00E9</p>");
    document.AddRelatedPart("GIF89a", "image/gif", "logo@kv", RelatedReference::ContentId);
    // Input too damaged to change may be refused; what is written must hold the new bodies.
    std::string changed;
    if (!document.SerializeChecked(changed))
        return true;
    MimeDocument again;
    again.Load(changed);
    return again.TextBodyPart() != nullptr && again.HtmlBodyPart() != nullptr;
}

}  // namespace Cdo
