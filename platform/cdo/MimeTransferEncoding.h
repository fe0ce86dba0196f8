// Content transfer encodings of new or changed text: which encoding fits,
// and the encoded bytes with CR LF line ends.
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <string_view>

#include "platform/cdo/LineEnds.h"

namespace Cdo {

// The encoding a part keeps when its text is replaced by `bytes`: base64 and
// quoted-printable stay; 7bit (or none) stays while the text is 7-bit with
// lines of at most 998 bytes, 8bit while there is no zero byte and no longer
// line; otherwise the text becomes quoted-printable.
GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, std::string_view bytes);

// Why `encoded`, a stored body, cannot be read and written back in
// `encoding` without readers seeing different text: damaged base64 (a cut
// group, stray characters, data after the padding), a damaged quoted-printable
// escape, or an encoding text is not written in. Empty when it can.
std::string EncodingDamage(std::string_view encoded, GMimeContentEncoding encoding);

// `bytes` encoded; line breaks of the output are CR LF.
std::string EncodeContent(std::string_view bytes, GMimeContentEncoding encoding);

// Bare LF and bare CR become CR LF.
std::u16string ToCrLf(std::u16string_view text);
// Whether ToCrLf would change `text`: a CR or LF that is not part of CR LF.
bool HasBareLineEnd(std::u16string_view text);

}  // namespace Cdo
