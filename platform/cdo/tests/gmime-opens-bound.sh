#!/bin/sh
# For each program given: the library the dynamic loader binds GMime's own
# calls of g_mime_iconv_open to. Only libkvcom's wrapper lets the charset
# converter holds learn what GMime opens, and the loader takes it only where
# libkvcom comes before GMime's library among the program's libraries. The
# program is loaded and bound by the loader, not run.
#
#   gmime-opens-bound.sh [--except NAME]... PROGRAM_OR_FOLDER...
#
# A folder stands for every dynamically linked program in it that loads
# GMime, and one with none of them is a fault (the wrong folder); --except
# passes over a program of that name (one that puts GMime first on purpose).
status=0
except=" "
while [ "$1" = "--except" ]; do
    except="$except$2 "
    shift 2
done

# Whether `$1` is a dynamically linked ELF program (the loader maps it
# without running it) that loads GMime's library.
loads_gmime() {
    [ -f "$1" ] && [ -x "$1" ] && readelf -l "$1" 2>/dev/null | grep -q "program interpreter" &&
        LD_TRACE_LOADED_OBJECTS=1 "$1" 2>/dev/null | grep -q libgmime
}

check() {
    program=$1
    case "$except" in *" $(basename "$program") "*) return ;; esac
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
}

for given in "$@"; do
    if [ -d "$given" ]; then
        found=0
        for program in "$given"/*; do
            case "$program" in *.so | *.so.*) continue ;; esac
            if loads_gmime "$program"; then
                found=1
                check "$program"
            fi
        done
        if [ $found = 0 ]; then
            echo "$given: no program in it loads GMime"
            status=1
        fi
    elif [ -x "$given" ]; then
        check "$given"
    else
        echo "$given: not built"
        status=1
    fi
done
exit $status
