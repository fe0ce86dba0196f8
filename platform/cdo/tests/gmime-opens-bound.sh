#!/bin/sh
# For each program given: the library the dynamic loader binds GMime's own
# calls of g_mime_iconv_open to. Only libkvcom's wrapper lets the charset
# converter holds learn what GMime opens, and the loader takes it only where
# libkvcom comes before GMime's library among the program's libraries. The
# program is loaded and bound by the loader, not run.
status=0
for program in "$@"; do
    if [ ! -x "$program" ]; then
        echo "$program: not built"
        status=1
        continue
    fi
    bound=$(LD_TRACE_LOADED_OBJECTS=1 LD_WARN=yes LD_BIND_NOW=1 LD_DEBUG=bindings "$program" 2>&1 >/dev/null |
        sed -n "s/.*binding file [^ ]*libgmime[^ ]* \[[0-9]*\] to \([^ ]*\) \[[0-9]*\]: normal symbol \`g_mime_iconv_open'.*/\1/p" |
        head -n 1)
    case "$bound" in
    */libkvcom.so)
        echo "$program: GMime's converter opens go to $bound" ;;
    "")
        echo "$program: GMime's calls of g_mime_iconv_open are bound to nothing the loader names (is GMime among its libraries?)"
        status=1 ;;
    *)
        echo "$program: GMime's converter opens go to $bound, past libkvcom's wrapper: put libkvcom before GMime's library"
        status=1 ;;
    esac
done
exit $status
