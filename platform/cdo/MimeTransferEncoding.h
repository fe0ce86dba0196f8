// Content transfer encodings of new or changed text: which encoding fits,
// and the encoded bytes with CR LF line ends.
#pragma once

#include <gmime/gmime.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/cdo/LineEnds.h"

namespace Cdo {

// The encoding a part keeps when its text is replaced by `bytes`: base64 and
// quoted-printable stay; 7bit (or none) stays while the text is 7-bit with
// lines of at most 998 bytes, 8bit while there is no zero byte and no longer
// line; otherwise the text becomes quoted-printable. Text in a charset that
// is not ASCII-compatible (UTF-16, UTF-32) has no lines: it stays binary or
// becomes base64.
GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, std::string_view bytes,
                                        bool asciiCompatible = true);
// Bytes made piece by piece, so that a large body is never held whole beside
// its encoded form: hands each piece, in order, to the function it is given.
// It may be called more than once and gives the same pieces each time.
using BytePieces = std::function<void(const std::function<void(std::string_view)>&)>;
BytePieces WholeBytes(std::string_view bytes);
GMimeContentEncoding ChooseTextEncoding(GMimeContentEncoding current, const BytePieces& pieces,
                                        bool asciiCompatible = true);

// Why `encoded`, a stored body, cannot be read and written back in
// `encoding` without readers seeing different text: damaged base64 (a cut
// group, stray characters, data after the padding), a damaged quoted-printable
// escape, an encoding text is not written in, or one other readers decode
// and GMime does not (uue). `written` is the encoding as the header names
// it, which the reason quotes. Empty when it can.
std::string EncodingDamage(std::string_view encoded, GMimeContentEncoding encoding, std::string_view written);

// `bytes` encoded; line breaks of the output are CR LF.
std::string EncodeContent(std::string_view bytes, GMimeContentEncoding encoding);
// The same for bytes in pieces; an encoding that is none gives them joined.
std::string EncodeContent(const BytePieces& pieces, GMimeContentEncoding encoding);

// A bare LF becomes CR LF. A bare CR stays: in a body it is the sender's
// byte, and "\r\r\n" is one line end, not two.
std::u16string ToCrLf(std::u16string_view text);
// Whether ToCrLf would change `text`: an LF without a CR in front.
bool HasBareLineEnd(std::u16string_view text);

}  // namespace Cdo
