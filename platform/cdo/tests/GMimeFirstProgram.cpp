// A program whose libraries name GMime's before libkvcom, so that the loader
// binds GMime's calls of g_mime_iconv_open to GMime's own: the first message
// it sets GMime up for must say that the converters cannot be held. Exit
// code 0 when GMime's opens are seen, 1 when not.
#include <gmime/gmime.h>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/MimeDocument.h"

int main()
{
    static_cast<void>(g_mime_check_version(3, 0, 0));  // a call of GMime's own: its library is needed first
    const Cdo::MimeDocument document;
    return Cdo::CharsetConverterHold::SeesGMimeOpens() ? 0 : 1;
}
