// Text of MIME parts between a charset's bytes and UTF-16. The single-byte
// Windows charsets use the platform's lossless tables; the rest goes through
// iconv under the charset's name. Invalid bytes become U+FFFD, characters the
// charset cannot hold become '?'.
#pragma once

#include <string>
#include <string_view>

namespace Cdo {

// False when the charset is not known here (the caller decides what then).
bool DecodeCharset(std::string_view bytes, std::string_view charset, std::u16string& text);
// UTF-16 and UTF-32 go by many labels (utf-16, unicodeFFFE, ucs-2,
// UnicodeLittleUnmarked, ...). Those named without a byte order are read in
// the order of the mark they start with and written in the order and with
// the mark that `like` (the bytes the text replaces) starts with; without a
// mark in the order the label implies, little-endian for most.
bool EncodeCharset(std::u16string_view text, std::string_view charset, std::string& bytes,
                   std::string_view like = {});
// Whether EncodeCharset gives `text` the same bytes as its pieces one after
// the other (cut between surrogate pairs): the charset has no state and no
// mark, so a large text may be encoded a piece at a time.
bool EncodesPieceByPiece(std::string_view charset, std::u16string_view text);
// Whether text converts to and from the charset here (none given counts as
// known: such text has rules of its own).
bool IsKnownCharset(std::string_view charset);
// Whether UTF-16 text without a byte-order mark, under a label that does
// not name its order, shows by its line ends the other byte order than the
// label is read with: readers then disagree on it.
bool ByteOrderInDoubt(std::string_view bytes, std::string_view charset);
// Whether `bytes` decode in `charset` and encode back to the same bytes (a
// charset not known here goes through the ANSI code page, which always does).
bool ReadsBack(std::string_view bytes, std::string_view charset);
// Whether the charset writes CR, LF and the ASCII letters as those very
// bytes. UTF-16 and UTF-32 do not: a 0x0A byte of theirs is no line end, so
// only base64 (or binary) carries them through line-based readers.
bool IsAsciiCompatible(std::string_view charset);

bool IsAscii(std::u16string_view text);
bool IsValidUtf8(std::string_view bytes);

// A part's text from its decoded bytes: in its charset; without one as UTF-8
// when the bytes are valid UTF-8, else through the ANSI code page; in a
// charset not known here through the ANSI code page too.
std::u16string DecodeText(std::string_view bytes, std::string_view charset);

}  // namespace Cdo
