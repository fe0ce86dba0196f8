// Reads a message with GMime alone, as a receiving client would: the first
// plain-text and HTML bodies decoded to UTF-8, the attachments with their
// decoded bytes, and the media types of all parts in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ProcessorTest {

struct MimeAttachment {
    std::string fileName;
    std::string mediaType;
    std::string bytes;      // decoded
    std::string contentId;  // without the angle brackets
    std::string disposition;

    bool operator==(const MimeAttachment&) const = default;
};

struct MimeView {
    std::optional<std::string> text;  // UTF-8, CR LF turned into LF
    std::optional<std::string> html;
    std::vector<MimeAttachment> attachments;
    std::vector<std::string> mediaTypes;
    std::string subject;  // decoded
    std::string from;     // the raw value
};

MimeView ReadMime(const std::string& bytes);

// GMime alone: parse the message and write it out again; the bytes written.
std::string ParseAndWriteWithGMime(const std::string& bytes);

}  // namespace ProcessorTest
