/* GMime alone: parses a message file and writes the message it read to
 * /dev/null, nothing more. The delivery benchmark runs it beside KvSmtpSvc on
 * the same files, for the time and peak memory GMime's own reading costs.
 *
 *   cc -O2 gmime-alone.c $(pkg-config --cflags --libs gmime-3.0) -o gmime-alone
 *   gmime-alone FILE
 */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gmime-alone FILE\n");
        return 2;
    }
    g_mime_init();
    /* The message in memory once, as a mail server's filter holds it; the
     * parts GMime makes keep ranges of this stream, no copies. */
    gchar* bytes = NULL;
    gsize size = 0;
    if (!g_file_get_contents(argv[1], &bytes, &size, NULL)) {
        fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    GByteArray* array = g_byte_array_new_take((guint8*)bytes, size);
    GMimeStream* in = g_mime_stream_mem_new_with_byte_array(array);
    GMimeParser* parser = g_mime_parser_new_with_stream(in);
    GMimeMessage* message = g_mime_parser_construct_message(parser, NULL);
    if (!message) {
        fprintf(stderr, "%s: GMime made no message of it\n", argv[1]);
        return 1;
    }
    GMimeStream* out = g_mime_stream_fs_new(open("/dev/null", O_WRONLY));
    g_mime_object_write_to_stream(GMIME_OBJECT(message), NULL, out);
    g_object_unref(out);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(in);
    g_mime_shutdown();
    return 0;
}
