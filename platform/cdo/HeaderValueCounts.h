// What GMime spends on one header field, read from that field's raw value
// alone, by GMime's own rules: the fields it decodes, the words and
// encoded-word openings its decoder makes of them, the addresses and groups
// of an address field, the parameters of a Content-Type or
// Content-Disposition field. Each count is never less than what GMime makes
// of the same value.
#pragma once

#include <cstddef>
#include <string_view>

namespace Cdo {

// How GMime reads a field's value.
enum class FieldKind {
    Other,       // kept as it came, never decoded
    Text,        // decoded as text (Subject, Date, Message-ID, Content- fields but the two below)
    Structured,  // Content-Type and Content-Disposition: parameters, each value decoded
    Addresses,   // From, Sender, Reply-To, To, Cc, Bcc and their Resent- forms
};

FieldKind KindOfField(std::string_view name);

struct FieldValueCounts {
    size_t words = 0;          // tokens GMime's decoder makes, the words it reads again included
    size_t unended = 0;        // encoded-word openings ("=?") it scans to the end for a "?=" not there
    size_t addresses = 0;      // addresses, groups, words and separators of an address field
    size_t groupOpenings = 0;  // colons of an address field: GMime's parser recurses into each group
    size_t parameters = 0;     // parameters and words of a structured field
};

// The counts of one field's raw value (folded, as the message holds it).
FieldValueCounts CountFieldValue(FieldKind kind, std::string_view rawValue);

}  // namespace Cdo
