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

// A memory stream whose input can be ended: streams cut from it are GMime's
// own memory streams over the same bytes.
struct EndableStream {
    GMimeStreamMem parent;
    gboolean ended;
};

struct EndableStreamClass {
    GMimeStreamMemClass parent;
};

GMimeStreamClass* g_memoryClass = nullptr;

ssize_t EndableRead(GMimeStream* stream, char* buffer, size_t length)
{
    if (reinterpret_cast<EndableStream*>(stream)->ended)
        return 0;
    return g_memoryClass->read(stream, buffer, length);
}

gboolean EndableEos(GMimeStream* stream)
{
    return reinterpret_cast<EndableStream*>(stream)->ended || g_memoryClass->eos(stream);
}

void EndableClassInit(gpointer klass, gpointer)
{
    g_memoryClass = static_cast<GMimeStreamClass*>(g_type_class_peek_parent(klass));
    auto* streamClass = static_cast<GMimeStreamClass*>(klass);
    streamClass->read = &EndableRead;
    streamClass->eos = &EndableEos;
}

GType EndableStreamType()
{
    static const GType type = g_type_register_static_simple(
        GMIME_TYPE_STREAM_MEM, "KvEndableStream", sizeof(EndableStreamClass), &EndableClassInit,
        sizeof(EndableStream), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

GMimeStream* NewSharedBytesStream(SharedBytes bytes)
{
    auto* holder = new Holder{std::move(bytes), g_byte_array_new()};
    holder->view->data = reinterpret_cast<guint8*>(const_cast<char*>(holder->bytes->data()));
    holder->view->len = static_cast<guint>(holder->bytes->size());
    auto* stream = static_cast<GMimeStream*>(g_object_new(EndableStreamType(), nullptr));
    g_mime_stream_construct(stream, 0, -1);
    // Not the stream's to free or change: it only reads.
    g_mime_stream_mem_set_byte_array(GMIME_STREAM_MEM(stream), holder->view);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    g_object_set_data_full(G_OBJECT(stream), kHolderKey, holder, &FreeHolder);
    return stream;
}

void EndSharedBytesStream(GMimeStream* stream)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(stream, EndableStreamType()))
        reinterpret_cast<EndableStream*>(stream)->ended = TRUE;
}

}  // namespace Cdo
