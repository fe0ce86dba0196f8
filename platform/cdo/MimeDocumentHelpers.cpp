/*
 * Wraps the GMime queries the document code repeats: one-time library setup, case-blind string and
 * content-type tests, finding the root of a multipart/related, and reading or replacing a leaf
 * part's content. EnsureGMime has to run before the other calls reach GMime. DecodedContent reads
 * the stored stream directly when its encoding needs no decoding, and otherwise lets the data
 * wrapper decode into a memory stream. SetContent puts a stream over an owned string into the
 * part.
 */
#include "platform/cdo/MimeDocumentHelpers.h"

#include <mutex>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/SharedBytesStream.h"
#include "platform/win32/CStringT.h"

namespace Cdo::detail {

void EnsureGMime()
{
    // Both steps run once per process and in this order, even when several threads call at the
    // same time; a later caller waits until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        CharsetConverterHold::SeesGMimeOpens();
    });
}

bool EqualsNoCase(const char* a, const char* b)
{
    // A null on either side counts as unequal, so a missing subtype or disposition never matches.
    return a && b && Platform::CompareNoCase<char>(a, b) == 0;
}

bool IsMultipartOf(GMimeObject* object, const char* subtype)
{
    if (!object || !GMIME_IS_MULTIPART(object))
        return false;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return type && EqualsNoCase(g_mime_content_type_get_media_subtype(type), subtype);
}

bool IsAttachmentDisposition(GMimeObject* object)
{
    return EqualsNoCase(g_mime_object_get_disposition(object), "attachment");
}

GMimeObject* RelatedRoot(GMimeObject* related)
{
    GMimeMultipart* multipart = GMIME_MULTIPART(related);
    const int count = g_mime_multipart_get_count(multipart);
    if (count == 0)
        return nullptr;
    // The start value is compared with each child's Content-ID as GMime returns it, after one pair
    // of surrounding angle brackets is removed; e.g. "<a@b>" becomes "a@b". A value without both
    // brackets is compared as it stands.
    if (const char* start = g_mime_object_get_content_type_parameter(related, "start")) {
        std::string id(start);
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        for (int i = 0; i < count; ++i) {
            GMimeObject* child = g_mime_multipart_get_part(multipart, i);
            const char* childId = g_mime_object_get_content_id(child);
            if (childId && id == childId)
                return child;
        }
    }
    // With no start parameter, or no child carrying that id, the first part is taken as the root.
    return g_mime_multipart_get_part(multipart, 0);
}

bool IsIdentityEncoding(GMimeContentEncoding encoding)
{
    return encoding == GMIME_CONTENT_ENCODING_DEFAULT || encoding == GMIME_CONTENT_ENCODING_7BIT ||
           encoding == GMIME_CONTENT_ENCODING_8BIT || encoding == GMIME_CONTENT_ENCODING_BINARY;
}

std::string DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return std::string();
    GMimeStream* stream = g_mime_data_wrapper_get_stream(wrapper);
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
    const gint64 length = stream ? g_mime_stream_length(stream) : -1;
    // The direct read is tried only for an encoding that needs no decoding, a stream whose length
    // is known, and a stream that can be rewound. E.g. a 12-byte 8bit body is read into a 12-byte
    // string.
    if (length >= 0 && encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE &&
        encoding != GMIME_CONTENT_ENCODING_UUENCODE && g_mime_stream_reset(stream) == 0) {
        // Stored as it is: the stream's bytes, read once into their place
        // (what writing the wrapper to a stream copies).
        std::string bytes(static_cast<size_t>(length), '\0');
        size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = g_mime_stream_read(stream, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<size_t>(got);
        }
        // A short read, or bytes still left after the expected length, falls through to the
        // wrapper's own write below.
        if (filled == bytes.size() && g_mime_stream_eos(stream))
            return bytes;
    }
    // The wrapper decodes into a memory stream; its byte array is copied into the returned string
    // before the stream is released at return.
    GObjectPtr<GMimeStream> memory = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, memory.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

void SetContent(GMimePart* part, std::string encoded, GMimeContentEncoding encoding)
{
    // An empty string gets a plain memory stream. Otherwise the string moves into shared ownership
    // held by the stream, so its bytes are not copied.
    GObjectPtr<GMimeStream> stream = GObjectPtr<GMimeStream>::Take(
        encoded.empty() ? g_mime_stream_mem_new()
                        : NewSharedBytesStream(std::make_shared<const std::string>(std::move(encoded))));
    GObjectPtr<GMimeDataWrapper> wrapper =
        GObjectPtr<GMimeDataWrapper>::Take(g_mime_data_wrapper_new_with_stream(stream.get(), encoding));
    g_mime_part_set_content(part, wrapper.get());
}

const char* BoundaryParameter(GMimeObject* multipart)
{
    return g_mime_object_get_content_type_parameter(multipart, "boundary");
}

}  // namespace Cdo::detail
