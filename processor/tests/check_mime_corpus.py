"""Judges what the processing library made of a corpus of messages, as two
independent readers see it: GMime (through its C library) and Python's email
package.

usage: check_mime_corpus.py FOLDER MARKER
FOLDER holds NAME.in and NAME.out for every message (the content handed in
and the content afterwards). MARKER is an ASCII piece of the footer.

Each message must either come out byte for byte as it went in, or, as each
reader sees it, be footed with everything else intact:
- the same tree of parts, apart from one new part that holds only the footer
  (and the one multipart made around it), with the same preambles;
- every part the same decoded bytes, except at most one text/plain and one
  text/html part, whose decoded bytes are the old ones with one insertion
  holding the footer (line ends and trailing white space aside) and whose
  charset stays (a part without one may gain utf-8);
- the top header block the same, fields for content type and transfer
  encoding aside.
Prints a line per message that fails and a summary; exits 1 on any failure.
"""
import collections
import ctypes
import email
import email.policy
import os
import sys

# ---- GMime through ctypes -------------------------------------------------

class _GMime:
    def __init__(self):
        self.lib = ctypes.CDLL("libgmime-3.0.so.0")
        gobject = ctypes.CDLL("libgobject-2.0.so.0")
        glib = ctypes.CDLL("libglib-2.0.so.0")
        p, i, s = ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p
        signatures = {
            "g_mime_init": (None, []),
            "g_mime_stream_mem_new_with_buffer": (p, [s, ctypes.c_size_t]),
            "g_mime_stream_mem_new": (p, []),
            "g_mime_stream_mem_get_byte_array": (p, [p]),
            "g_mime_parser_new_with_stream": (p, [p]),
            "g_mime_parser_construct_message": (p, [p, p]),
            "g_mime_message_get_mime_part": (p, [p]),
            "g_mime_multipart_get_type": (ctypes.c_size_t, []),
            "g_mime_message_part_get_type": (ctypes.c_size_t, []),
            "g_mime_part_get_type": (ctypes.c_size_t, []),
            "g_mime_multipart_get_count": (i, [p]),
            "g_mime_multipart_get_part": (p, [p, i]),
            "g_mime_multipart_get_prologue": (s, [p]),
            "g_mime_multipart_get_epilogue": (s, [p]),
            "g_mime_message_part_get_message": (p, [p]),
            "g_mime_object_get_content_type": (p, [p]),
            "g_mime_content_type_get_mime_type": (p, [p]),
            "g_mime_object_get_content_type_parameter": (s, [p, s]),
            "g_mime_object_get_disposition": (s, [p]),
            "g_mime_part_get_content": (p, [p]),
            "g_mime_data_wrapper_write_to_stream": (ctypes.c_ssize_t, [p, p]),
        }
        for name, (restype, argtypes) in signatures.items():
            function = getattr(self.lib, name)
            function.restype, function.argtypes = restype, argtypes
        self.is_a = gobject.g_type_check_instance_is_a
        self.is_a.restype, self.is_a.argtypes = ctypes.c_int, [p, ctypes.c_size_t]
        self.unref = gobject.g_object_unref
        self.unref.argtypes = [p]
        self.free = glib.g_free
        self.free.argtypes = [p]
        self.lib.g_mime_init()
        self.multipart = self.lib.g_mime_multipart_get_type()
        self.message_part = self.lib.g_mime_message_part_get_type()
        self.part = self.lib.g_mime_part_get_type()

    def read(self, data):
        lib = self.lib
        stream = lib.g_mime_stream_mem_new_with_buffer(data, len(data))
        parser = lib.g_mime_parser_new_with_stream(stream)
        message = lib.g_mime_parser_construct_message(parser, None)
        tree = self._node(lib.g_mime_message_get_mime_part(message), 0) if message else None
        for obj in (message, parser, stream):
            if obj:
                self.unref(obj)
        return tree

    def _text(self, pointer):
        if not pointer:
            return None
        value = ctypes.string_at(pointer).decode("utf-8", "replace")
        self.free(pointer)
        return value

    def _node(self, obj, depth):
        lib = self.lib
        if not obj or depth > 60:
            return Node("missing")
        media = self._text(lib.g_mime_content_type_get_mime_type(lib.g_mime_object_get_content_type(obj)))
        node = Node((media or "").lower())
        node.disposition = (lib.g_mime_object_get_disposition(obj) or b"").decode("latin-1").lower()
        node.charset = (lib.g_mime_object_get_content_type_parameter(obj, b"charset") or b"").decode("latin-1").lower()
        if self.is_a(obj, self.multipart):
            node.children = [self._node(lib.g_mime_multipart_get_part(obj, i), depth + 1)
                             for i in range(lib.g_mime_multipart_get_count(obj))]
            node.preamble = (lib.g_mime_multipart_get_prologue(obj) or b"").strip()
        elif self.is_a(obj, self.message_part):
            inner = lib.g_mime_message_part_get_message(obj)
            node.children = [self._node(lib.g_mime_message_get_mime_part(inner), depth + 1)] if inner else []
        elif self.is_a(obj, self.part):
            node.data = b""
            wrapper = lib.g_mime_part_get_content(obj)
            if wrapper:
                memory = lib.g_mime_stream_mem_new()
                lib.g_mime_data_wrapper_write_to_stream(wrapper, memory)
                array = ctypes.cast(lib.g_mime_stream_mem_get_byte_array(memory),
                                    ctypes.POINTER(ctypes.c_void_p))
                pointer, length = array[0], ctypes.cast(array, ctypes.POINTER(ctypes.c_uint))[2]
                node.data = ctypes.string_at(pointer, length) if length else b""
                self.unref(memory)
        return node


# ---- Python's email package ------------------------------------------------

def python_read(data):
    def node(part, depth):
        result = Node(part.get_content_type().lower() if depth < 60 else "missing")
        result.disposition = (part.get_content_disposition() or "").lower()
        result.charset = (part.get_param("charset") or "")
        result.charset = (result.charset if isinstance(result.charset, str) else "").lower()
        if depth >= 60:
            return result
        if part.is_multipart():
            result.children = [node(child, depth + 1) for child in part.get_payload()]
            if not part.get_content_type().startswith("message/"):
                result.preamble = (part.preamble or "").strip().encode("utf-8", "surrogateescape")
        else:
            payload = part.get_payload(decode=True)
            result.data = payload if isinstance(payload, bytes) else b""
            raw = part._payload  # as parsed: 8-bit bytes kept as surrogates
            result.raw = raw.encode("ascii", "surrogateescape") if isinstance(raw, str) else b""
        return result
    return node(email.message_from_bytes(data, policy=email.policy.compat32), 0)


# ---- The comparison --------------------------------------------------------

class Node:
    def __init__(self, media):
        self.media = media
        self.disposition = ""
        self.charset = ""
        self.children = None  # a list for containers
        self.preamble = b""
        self.data = None      # decoded bytes for leaves
        self.raw = b""        # their encoded bytes (Python's reading)


def normalized(data):
    return data.replace(b"\r\n", b"\n").rstrip()


def holds_only_footer(node, marker):
    return (node.children is None and node.media == "text/plain" and node.data is not None
            and normalized(node.data).lstrip().startswith(marker) and len(normalized(node.data)) < 400)


def footed(before, after, marker):
    """after is before with one insertion that holds the marker."""
    a, b = normalized(before), normalized(after)
    if len(b) <= len(a):
        return False
    prefix = 0
    while prefix < len(a) and a[prefix] == b[prefix]:
        prefix += 1
    suffix = 0
    while suffix < len(a) - prefix and a[len(a) - 1 - suffix] == b[len(b) - 1 - suffix]:
        suffix += 1
    return prefix + suffix == len(a) and marker in b[prefix:len(b) - suffix]


class Comparison:
    def __init__(self, marker):
        self.marker = marker
        self.changed_text = {}
        self.collapsed = False
        self.added = False
        self.problems = []

    def without_new_footer(self, children, old_count):
        """The children less one new part holding only the footer."""
        if len(children) == old_count + 1:
            for i, child in enumerate(children):
                if holds_only_footer(child, self.marker):
                    self.added = True
                    return children[:i] + children[i + 1:]
        return children

    def same(self, a, b, path):
        # The one multipart made around the old content and a new part.
        if (not self.collapsed and b.children is not None and len(b.children) == 2
                and b.media in ("multipart/mixed", "multipart/alternative")):
            kept = self.without_new_footer(b.children, 1)
            if len(kept) == 1:
                state = (dict(self.changed_text), list(self.problems), self.added)
                if self.compare(a, b, path):
                    return True
                self.changed_text, self.problems, self.added = state
                self.collapsed = True
                return self.same(a, kept[0], path)
        return self.compare(a, b, path)

    def compare(self, a, b, path):
        old_count = len(a.children) if a.children is not None else 1
        kept = self.without_new_footer(b.children, old_count) if b.children is not None else None
        if a.children is not None and kept is not None:
            if a.media != b.media or a.preamble != b.preamble or len(kept) != len(a.children):
                self.problems.append("%s: %s%s with %d parts became %s with %d" % (
                    path, a.media, " (preamble differs)" if a.preamble != b.preamble else "",
                    len(a.children), b.media, len(kept)))
                return False
            return all(self.same(x, y, "%s.%d" % (path, i)) for i, (x, y) in enumerate(zip(a.children, kept)))
        if (a.children is None) != (b.children is None) or a.media != b.media:
            self.problems.append("%s: %s became %s" % (path, a.media, b.media))
            return False
        if a.data == b.data:
            return True
        if a.media not in ("text/plain", "text/html") or a.media in self.changed_text:
            self.problems.append("%s: the content of %s changed" % (path, a.media))
            return False
        self.changed_text[a.media] = a.raw
        if b.charset != a.charset and not (a.charset == "" and b.charset == "utf-8"):
            self.problems.append("%s: charset %r became %r" % (path, a.charset, b.charset))
            return False
        if not footed(a.data or b"", b.data or b"", self.marker):
            self.problems.append("%s: %s is not the old text with the footer inserted" % (path, a.media))
            return False
        return True


def header_fields(data, ignored):
    end = 0 if data.startswith(b"\r\n") else data.find(b"\r\n\r\n")
    block = data[:end if end >= 0 else len(data)]
    fields = []
    for line in block.split(b"\r\n"):
        if line[:1] in (b" ", b"\t") and fields:
            fields[-1] += b"\r\n" + line
        else:
            fields.append(line)
    return [field for field in fields if field and not field.lower().startswith(ignored)]


def lines(data):
    return data.replace(b"\r\n", b"\n").split(b"\n")


def lost_lines(before, after, changed):
    """Lines of the input the output lacks, beyond those of the changed
    bodies and of the fields that name a type or an encoding."""
    lost = collections.Counter(lines(before)) - collections.Counter(lines(after))
    for raw in changed:
        lost -= collections.Counter(lines(raw))
    fields = (b"content-type:", b"content-transfer-encoding:", b"\tcharset", b" charset")
    return [line for line, count in lost.items() if count > 0 and line.strip()
            and not line.lower().startswith(fields)]


def judge(before, after, marker, readers):
    if before == after:
        return "unchanged", []
    problems = []
    wrapped = False
    for name, read in readers:
        comparison = Comparison(marker)
        try:
            if not comparison.same(read(before), read(after), "root"):
                problems += ["%s: %s" % (name, problem) for problem in comparison.problems]
            elif not comparison.changed_text and not comparison.added:
                problems.append("%s: changed, but no footer where a reader sees it" % name)
            wrapped = wrapped or comparison.collapsed
            if name == "Python":
                for line in lost_lines(before, after, comparison.changed_text.values())[:3]:
                    problems.append("a line of the input is lost: %r" % line[:100])
        except Exception as error:  # a reader that gives up counts against the output
            problems.append("%s: %r" % (name, error))
    # A new multipart around the content takes over its content fields.
    ignored = (b"content-", b"mime-version:") if wrapped else (
        b"content-type:", b"content-transfer-encoding:", b"mime-version:")
    if header_fields(before, ignored) != header_fields(after, ignored):
        problems.append("top header fields changed")
    return ("footed" if not problems else "damaged"), problems


def main():
    folder, marker = sys.argv[1], sys.argv[2].encode("ascii")
    gmime = _GMime()
    readers = [("GMime", gmime.read), ("Python", python_read)]
    counts = {"unchanged": 0, "footed": 0, "damaged": 0}
    for name in sorted(f[:-3] for f in os.listdir(folder) if f.endswith(".in")):
        with open(os.path.join(folder, name + ".in"), "rb") as f:
            before = f.read()
        with open(os.path.join(folder, name + ".out"), "rb") as f:
            after = f.read()
        verdict, problems = judge(before, after, marker, readers)
        counts[verdict] += 1
        for problem in problems:
            print("%s: %s" % (name, problem))
    print("%d footed, %d unchanged, %d damaged" % (counts["footed"], counts["unchanged"], counts["damaged"]))
    return 1 if counts["damaged"] else 0


if __name__ == "__main__":
    sys.exit(main())
