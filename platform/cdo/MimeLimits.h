// Limits that keep hostile size out of memory: GMime spends far more memory
// and time on a header field or a part than the bytes it is made of (one
// million 6-byte fields take it half a gigabyte), so a message past these
// limits is never given to GMime. A cheap scan of the bytes counts what
// GMime would build, and such a message is left as it came, with the reason.
//
// The limits are the registry values (REG_DWORD, from 1) under
// HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc:
//   MaxHeaderFields       header fields of one header block, parameters of
//                         one Content-Type or Content-Disposition field, and
//                         words of one field GMime decodes, but an address
//                         field (default 10,000);
//                         GMime spends on every word of a field it decodes
//                         (some 50 bytes) as on a parameter, so words count
//   MaxTotalHeaderFields  header fields of all header blocks of a message
//                         together, the addresses of all its address fields
//                         together, the words and separators of one address
//                         field, and the words of all its other decoded
//                         fields together (default 100,000)
//   MaxMimeParts          parts of one message, embedded messages and the
//                         message itself included (default 10,000)
//   MaxGroupOpenings      group openings (`name:`) of all address fields of
//                         a message together (default 1,000): GMime's address
//                         parser recurses once per opening, about 190 bytes
//                         of stack each, so 5,500 of them overflow a 1 MB stack
// And one that no registry value sets: an encoded-word opening (`=?`) with no
// `?=` after it sends GMime's decoder from there to the end of the text, so
// one field may hold at most 100 of them (time grows with their number times
// the field's length). Nor does one for the length of a field GMime
// decodes: at most 12 MB (GMime spends some 9 bytes on each of its bytes).
// Real mail stays far below each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Cdo {

struct MimeLimits {
    size_t maxHeaderFields = 10000;
    size_t maxParts = 10000;
    size_t maxTotalHeaderFields = 100000;
    size_t maxGroupOpenings = 1000;
    size_t maxParameters = 10000;  // MaxHeaderFields too
    size_t maxAddressWords = 100000;  // MaxTotalHeaderFields too, of one address field
    size_t maxDecodedWords = 100000;  // MaxTotalHeaderFields too
    size_t maxUnendedOpenings = 100;  // of one decoded field
    size_t maxDecodedFieldBytes = 12 * 1024 * 1024;  // of the lines of one decoded field
};

// What the scan counted: never less than GMime builds from the same bytes.
struct MimeCounts {
    size_t parts = 0;              // the message's entity, every part and embedded message
    size_t largestBlock = 0;       // fields of the largest header block
    size_t fields = 0;             // fields of all header blocks
    size_t addresses = 0;          // addresses and groups of all address fields
    size_t groupOpenings = 0;      // `name:` of all address fields
    size_t largestParameters = 0;  // parameters of the largest Content-Type or Content-Disposition field
    size_t largestWords = 0;       // words of the most-worded decoded field other than addresses
    size_t decodedWords = 0;       // words of all those fields together
    size_t largestAddressWords = 0;  // words and separators of the most-worded address field
    size_t mostUnended = 0;        // encoded-word openings without an end, of one decoded field
};

// The limits the registry sets, the defaults where it sets none.
MimeLimits ReadMimeLimits();

// Why `bytes` are past `limits`; empty when they are not. Reads every line
// once and follows the structure as GMime's parser builds it: media types
// and boundaries through GMime's own Content-Type parser, the delimiter
// lines of every open multipart (also where they end a header block, but
// not one GMime reads in two pieces after a CR: that is a header line to
// it), the parts a multipart/digest holds as messages without saying so,
// and the header blocks of the message, of each part and of each embedded message
// that is not transfer-encoded. Addresses and parameters are counted by
// their separators, words and brackets, quotes and comments not trusted,
// so that no form of them can hide one from the count; so are the words and
// encoded-word openings of every field GMime or this layer decodes (the
// message's Subject, Date, Message-ID and address fields, every Content-
// field), as GMime's decoder splits them, in the unfolded text: an opening
// is counted where an encoded word starts, not inside its encoded text.
std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits);

// The same scan without limits, for what it counts.
MimeCounts CountMimeLimits(std::string_view bytes);

}  // namespace Cdo
