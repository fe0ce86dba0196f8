#include "platform/cdo/SharedBytesStream.h"

#include <utility>

namespace Cdo {
namespace {

constexpr const char* kHolderKey = "kv-shared-bytes";

// What the stream keeps: the buffer, and the array header GMime reads it
// through. The header points into the buffer; the stream does not own it.
struct Holder {
    SharedBytes bytes;
    GByteArray* view;
};

void FreeHolder(gpointer data)
{
    auto* holder = static_cast<Holder*>(data);
    // Frees the header only: the data is the buffer's.
    g_byte_array_free(holder->view, FALSE);
    delete holder;
}

}  // namespace

GMimeStream* NewSharedBytesStream(SharedBytes bytes)
{
    auto* holder = new Holder{std::move(bytes), g_byte_array_new()};
    holder->view->data = reinterpret_cast<guint8*>(const_cast<char*>(holder->bytes->data()));
    holder->view->len = static_cast<guint>(holder->bytes->size());
    GMimeStream* stream = g_mime_stream_mem_new();
    // Not the stream's to free or change: it only reads.
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), holder->view);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    g_object_set_data_full(G_OBJECT(stream), kHolderKey, holder, &FreeHolder);
    return stream;
}

}  // namespace Cdo
