// Limits that keep hostile size out of memory: GMime spends far more memory
// and time on a header field or a part than the bytes it is made of (one
// million 6-byte fields take it half a gigabyte). The limits are counted
// from what GMime itself reads and builds while it parses: each header field
// as its parser takes it (and before it builds anything of it), each entity
// as it is made. Once one is passed the parser's input ends, the field that
// passed it is built empty, and what GMime built is thrown away: such a
// message is left as it came, with the reason.
//
// Every limit holds for one field, block or part and for the whole message
// too: a message that spreads what GMime builds over many fields or parts
// costs no more than one that puts it all in one.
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
//                         field, the words of all its decoded fields (address
//                         fields included) together, and the parameters of
//                         all its Content-Type and Content-Disposition fields
//                         together (default 100,000)
//   MaxMimeParts          parts of one message, embedded messages and the
//                         message itself included (default 10,000)
//   MaxGroupOpenings      group openings (`name:`) of all address fields of
//                         a message together (default 1,000): GMime's address
//                         parser recurses once per opening, about 190 bytes
//                         of stack each, so 5,500 of them overflow a 1 MB stack
// And some that no registry value sets: an encoded-word opening (`=?`) with
// no `?=` after it sends GMime's decoder from there to the end of the text,
// so one field may hold at most 100 of them, and a message 1,000 (time grows
// with their number times the field's length). Nor does one for the length
// of the fields GMime decodes: at most 4 MB, one field or all of a message
// together (GMime holds some 9 bytes for each of their bytes, up to 12 for
// 8-bit text, while it builds and decodes them).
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
    size_t maxDecodedFieldBytes = 4 * 1024 * 1024;  // of the lines of one decoded field
    size_t maxTotalParameters = 100000;  // MaxTotalHeaderFields too
    size_t maxTotalUnended = 1000;
    size_t maxDecodedBytes = 4 * 1024 * 1024;  // of the lines of all decoded fields together
};

// What was counted of a message: never less than GMime builds of it.
struct MimeCounts {
    size_t parts = 0;              // every entity GMime made: parts, multiparts, message parts
    size_t largestBlock = 0;       // fields of the largest header block
    size_t fields = 0;             // fields of all header blocks
    size_t addresses = 0;          // addresses and groups of all address fields
    size_t groupOpenings = 0;      // `name:` of all address fields
    size_t largestParameters = 0;  // parameters of the largest Content-Type or Content-Disposition field
    size_t parameters = 0;         // parameters of all those fields together
    size_t largestWords = 0;       // words of the most-worded decoded field other than addresses
    size_t decodedWords = 0;       // words of all decoded fields together, address fields included
    size_t largestAddressWords = 0;  // words and separators of the most-worded address field
    size_t mostUnended = 0;        // encoded-word openings without an end, of one decoded field
    size_t unended = 0;            // of all decoded fields together
    size_t decodedBytes = 0;       // lines of all decoded fields together, without their line breaks
};

// The limits the registry sets, the defaults where it sets none.
MimeLimits ReadMimeLimits();

// Why `bytes` are past `limits`; empty when they are not.
std::string CheckMimeLimits(std::string_view bytes, const MimeLimits& limits);

// What GMime reads and builds of `bytes`, without limits.
MimeCounts CountMimeLimits(std::string_view bytes);

}  // namespace Cdo
