/*
 * Turns raw message bytes into a MimeView with GMime. Parse builds a message from a memory stream,
 * after InitGMime has set up the library once per process. ReadMime takes the subject and the raw
 * From header, then walks the MIME tree with Walk. Walk records every node's media type, keeps the
 * first inline text/plain and text/html bodies, and lists the remaining leaves as attachments.
 * ParseAndWriteWithGMime writes the parsed message back out as bytes.
 */
#include "processor/tests/support/MimeReader.h"

#include <gmime/gmime.h>

#include <mutex>

namespace ProcessorTest {
namespace {

void InitGMime()
{
    // call_once makes g_mime_init run once even when several threads parse at the same time.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string Lower(std::string text)
{
    // Lowers ASCII letters only and leaves all other bytes as they are, whatever the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string MediaType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // A node without a content type is treated as text/plain.
    if (!type)
        return "text/plain";
    char* text = g_mime_content_type_get_mime_type(type);
    std::string result = Lower(text ? text : "");
    g_free(text);
    return result;
}

std::string Decoded(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return std::string();
    // Writing through the data wrapper decodes the transfer encoding; the bytes are copied out
    // before the stream that owns the array is released.
    GMimeStream* memory = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, memory);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    std::string bytes(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(memory);
    return bytes;
}

std::string WithoutCr(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            result.push_back(c);
    return result;
}

void Walk(GMimeObject* object, MimeView& view)
{
    // Containers are listed too, depth-first, so multipart/alternative holding text and HTML gives
    // "multipart/alternative", "text/plain", "text/html".
    view.mediaTypes.push_back(MediaType(object));
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            Walk(g_mime_multipart_get_part(multipart, i), view);
        return;
    }
    // An embedded message is listed only by its media type; its inner parts are not walked.
    if (GMIME_IS_MESSAGE_PART(object)) {
        view.attachments.push_back({"", MediaType(object), "", "", ""});
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const char* fileName = g_mime_part_get_filename(part);
    const char* disposition = g_mime_object_get_disposition(object);
    // A file name or an "attachment" disposition makes a text part an attachment, so it never
    // becomes a body.
    const bool attachment = fileName || (disposition && Lower(disposition) == "attachment");
    const std::string type = MediaType(object);
    if (!attachment && GMIME_IS_TEXT_PART(object) && (type == "text/plain" || type == "text/html")) {
        std::optional<std::string>& body = type == "text/plain" ? view.text : view.html;
        // Only the first body of each type is kept; a second text/plain part falls through and is
        // listed as an attachment.
        if (!body) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
            body = WithoutCr(text ? text : "");
            g_free(text);
            return;
        }
    }
    const char* contentId = g_mime_object_get_content_id(object);
    view.attachments.push_back({fileName ? fileName : "", type, Decoded(part), contentId ? contentId : "",
                                disposition ? Lower(disposition) : ""});
}

GMimeMessage* Parse(const std::string& bytes)
{
    InitGMime();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // Gives null for bytes that cannot be parsed; both callers then return an empty result.
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

}  // namespace

MimeView ReadMime(const std::string& bytes)
{
    MimeView view;
    GMimeMessage* message = Parse(bytes);
    if (!message)
        return view;
    if (const char* subject = g_mime_message_get_subject(message))
        view.subject = subject;
    // The raw value keeps any folding and encoded words exactly as they appear in the message.
    if (GMimeHeader* from = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), "From"))
        view.from = g_mime_header_get_raw_value(from);
    if (GMimeObject* root = g_mime_message_get_mime_part(message))
        Walk(root, view);
    g_object_unref(message);
    return view;
}

std::string ParseAndWriteWithGMime(const std::string& bytes)
{
    GMimeMessage* message = Parse(bytes);
    if (!message)
        return std::string();
    GMimeStream* memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, memory);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    std::string written(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(memory);
    g_object_unref(message);
    return written;
}

}  // namespace ProcessorTest
