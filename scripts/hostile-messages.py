#!/usr/bin/env python3
"""Writes the hostile messages of the delivery benchmark: messages whose size
lies where a reader spends memory and time out of proportion to the bytes,
each from a sender with a footer rule, so that processing reaches them.

usage: hostile-messages.py FOLDER

  header-fields-1m   1,000,000 header fields (6 MB)
  to-lines-100k      100,000 To: lines (2.4 MB)
  one-line-52m       a text body of one 52 MB line
  parts-100k         100,000 parts in 11 MB
  nul-10m            a text body of 10 MB of NUL bytes
  bare-cr-10m        a text body of 10 MB of bare CRs

The forms of the MIME limits GMime reads without their being plain:
  digest-fields-1m   a 10 MB digest of 1,000,000 fields in the messages it
                     holds without naming their type, 9,999 in each
  parts-100k-comment 100,000 parts in 11 MB behind a comment before the
                     media type and one in the boundary
  groups-3m          a To: of 3,000,000 empty groups "g:;" (9 MB)
  angles-1.1m        a To: of 1,100,000 angle addresses "<a@b>" without
                     commas (5.5 MB)
  to-fields-30x99k   30 To: fields of 98 KB each (below Postfix's header limit),
                     7,000 addresses in each
  blank-params-9m    a Content-Type of 2,250,000 parameters separated by
                     blanks, not by ";" (9 MB)
  parts-100k-8bit    100,000 parts under a raw Latin-1 boundary "b\xe9"
                     whose delimiter lines GMime matches in UTF-8 (4.8 MB)
  digest-leaf-10m    a 10.5 MB digest whose first part is an octet-stream
                     holding a Content-Type line with the digest's boundary,
                     then messages with a To: of 1,000 addresses each
  name-across-read-20k
                     a field name of 200 bytes across byte 4096 and the
                     multipart's closing delimiter line where GMime's next
                     read ends, then 20,000 parts
  body-line-across-read-20k
                     the same after a body line of 400 bytes under a
                     130-byte boundary across byte 4096
  glued-words-1m     a To: whose display name is "==??q??=?" glued 111,111
                     times (1 MB)

The header forms GMime decodes, each at 1 MB and 10 MB (FORM-1m, FORM-10m);
"fields of 99 KB" (below Postfix's header limit) are 10 or 100 of them:
  open-q-subject     a Subject: of "=?utf-8?q? " repeated, never closed
  open-b-subject     the same with "=?utf-8?b? "
  open-tab-subject   the same with "=?utf-8?q?" and a tab
  open-charset-subject
                     the same with an unknown charset
  open-attached-subjects
                     attached messages with a Subject: of 99 KB of openings
  open-descriptions  parts with a Content-Description: of 99 KB of openings
  open-filenames     attachments with a quoted file name of 99 KB of openings
  open-to-name       a To: whose display name is openings
  words-a-subject    a Subject: of "a " words
  words-latin1-subject
                     a Subject: of raw Latin-1 words
  words-ab-subject   a Subject: of "a=b " words
  words-abc-subject  a Subject: of "abc " words
  words-content-id, words-content-location, words-transfer-encoding
                     those fields of "a " words
  words-description  a part's Content-Description: of "a " words
  words-attached-subject
                     an attached message's Subject: of "a " words
  names-quoted       attachments with a quoted Latin-1 filename= of 99 KB
  names-bare         the same, not quoted
  names-name         the same as the Content-Type's name=
  names-9k           attachments (100 or 1,000) with 9 KB Latin-1 names
  names-ascii        attachments with a quoted ASCII filename= of 99 KB
  names-one          one Latin-1 file name of the whole size
  names-rfc2231      one file name in five RFC 2231 continuations
  word-latin1-subject
                     a Subject: of one raw Latin-1 word (also at 32 MB:
                     word-latin1-subject-32m)
  word-b1252-subject a Subject: of one B-encoded windows-1252 word
  word-euro-subject  a Subject: of one B-encoded windows-1252 word of euro
                     signs (0x80), 8-bit through and through (also at
                     12.5 MB, as word-latin1-subject: FORM-12.5m)
  params-latin1-text the text part's Content-Type with 4,900 quoted Latin-1
                     parameters, one to a line

The forms of names ordinary mail holds, which are read and footed:
  padded-names-200   a To: and a Cc: of 200 recipients each, named in
                     B-encoded words ending in "=" padding
  charsets-1         11 Subject: fields of 75 KB (below Postfix's header
                     limit), 33,000 short encoded words in all, in one
                     charset: what each mix below is held against
  charsets-2, charsets-8, charsets-all
                     the same words, whose charsets take turns: 2, 8 or
                     all of CHARSETS
  charsets-8-padded  the same over 8 charset names padded to 66-70 bytes
                     with trailing commas or slashes (iconv opens them)
  charsets-ibm-8     2,100 IBM and EBCDIC spellings iconv opens, then the
                     mix of charsets-8
  charsets-8-stray   the mix of charsets-8, each name spelled with a stray
                     byte GMime keeps in the name and glibc drops from it
                     (a quote, "=", an apostrophe, a blank, an 8-bit byte),
                     taking turns
  params-1           9,000 RFC 2231 file-name parameters in one charset, in
                     the Content-Disposition of 3 attachments (fields of
                     90 KB), spelled with blanks or a comment around "="
                     and a "*" in the charset's name: what the mix below is
                     held against
  params-8           the same parameters whose charsets take turns among 8

The forms read again after GMime's parse, and the limits as totals:
  decoded-from-groups-45k
                     a From: whose B-encoded words (lines of 89 bytes)
                     decode to 45,000 group openings "g:" before the
                     sender's address (140 KB)
  decoded-from-3.6m  the same decoding to 1,350,000 addresses "a," (3.6 MB,
                     in words of 600 bytes)
  hidden-words-1, hidden-words-8
                     a From: whose B-encoded words decode to 33,000 encoded
                     words in one charset or in 8 taking turns
  two-from           a From: without an at sign, then a second one with
  params-255x4900    255 parts with 4,900 parameters "abc=defg;" each, within
                     the limit of one field (11 MB)
  decoded-fields-5x3.9m, decoded-fields-12x3.9m
                     5 or 12 Subject: fields of 3.9 MB each

The forms whose processing held many times their size before (each at
10 MB and 50 MB: FORM-10m, FORM-50m):
  rtf-expanding      a TNEF message whose compressed RTF body expands 8
                     times (runs of 17 bytes for every 2) while its header
                     declares 4 KB
  plain-tnef-1251    a TNEF message with only a plain-text body, Cyrillic
                     text in code page 1251 (also at 1.5 MB:
                     plain-tnef-1251-1.5m)
  tnef-props         a TNEF message whose one property list holds PT_LONG
                     and PT_I2 properties, 8 bytes each
  folded-crlf        a header field folded into blank continuation lines
                     (" " and CR LF)
  folded-cr          the same with bare CRs
  word-subject-52m   a one-word Subject: of 52.4 MB, just under serve's
                     default --max-size
  html-and-rtf-12m   a TNEF message with an HTML body and a compressed RTF
                     body of 12 MiB of text each (18.5 MB): each alone is
                     within what the message may hold, not both

Run by scripts/bench-delivery.sh, never by the test suite; the processing
memory fuzz target's seeds are these forms at a few kilobytes
(processor/tests/data/make-memory-fuzz-seeds.py).
"""
import base64
import os
import struct
import sys
import zlib

MB = 1000 * 1000
FROM = b"From: Anna Kowalska <anna@example.com>\r\n"
IDS = b"Message-ID: <hostile@example.com>\r\nMIME-Version: 1.0\r\n"
HEAD = FROM + b"Subject: Hostile size\r\n" + IDS
# The header of the header forms, which add their own Subject: or To:.
SENDER = FROM + IDS
TEXT = b"Content-Type: text/plain; charset=us-ascii\r\n"
TO = b"To: bob@example.org\r\n"


def header_fields(count):
    fields = b"X: a\r\n" * count  # 6 bytes a field
    return HEAD + TO + TEXT + fields + b"\r\nA short body.\r\n"


def to_lines(count):
    lines = b"".join(b"To: u%05d@example.org\r\n" % i for i in range(count))  # 24 bytes a line
    return HEAD + TEXT + lines + b"\r\nA short body.\r\n"


def text_body(body):
    return HEAD + TO + TEXT + b"\r\n" + body + b"\r\n"


def parts(count, total, content_type=b'multipart/mixed; boundary="hostile-boundary"'):
    boundary = b"hostile-boundary"
    head = HEAD + TO + b"Content-Type: " + content_type + b"\r\n\r\n"
    opening = b"--" + boundary + b"\r\nContent-Type: text/plain\r\n\r\n"
    filler = max(1, (total - len(head)) // count - len(opening) - 2)
    chunks = [head]
    for i in range(count):
        text = (b"part %06d " % i).ljust(filler, b".")
        chunks.append(opening + text + b"\r\n")
    chunks.append(b"--" + boundary + b"--\r\n")
    return b"".join(chunks)


# The MIME limits: forms GMime builds parts and fields in that a plain
# reading of the bytes would not count.
def digest_fields(fields, per_message):
    boundary = b"hostile-digest"
    head = HEAD + TO + b'Content-Type: multipart/digest; boundary="' + boundary + b'"\r\n\r\n'
    chunks = [head]
    for start in range(0, fields, per_message):
        count = min(per_message, fields - start)
        chunks.append(b"--" + boundary + b"\r\n\r\n" + b"X: abcde\r\n" * count + b"\r\nA message.\r\n")
    chunks.append(b"--" + boundary + b"--\r\n")
    return b"".join(chunks)


def to_field(value):
    return HEAD + TEXT + b"To: " + value + b"\r\n\r\nA short body.\r\n"


def to_fields(count, per_field):
    field = b"To: " + b", ".join(b"u%05d@e.org" % i for i in range(per_field)) + b"\r\n"
    return HEAD + TEXT + field * count + b"\r\nA short body.\r\n"


def eight_bit_parts(count):
    """GMime converts the raw Latin-1 parameter to UTF-8 before it matches."""
    head = HEAD + TO + b"Content-Type: multipart/mixed; boundary=b\xe9\r\n\r\n"
    part = b"--b\xc3\xa9\r\nContent-Type: text/plain\r\n\r\npart text\r\n"
    return head + part * count + b"--b\xc3\xa9--\r\n"


LIMIT_CASES = {
    "digest-fields-1m": lambda: digest_fields(1000 * 1000, 9999),
    "parts-100k-comment": lambda: parts(100 * 1000, 11 * MB,
                                        b"(mixed) multipart/mixed; boundary=(hostile)hostile-boundary"),
    "groups-3m": lambda: to_field(b"g:;" * (3 * MB)),
    "angles-1.1m": lambda: to_field(b"<a@b>" * 1100000),
    "to-fields-30x99k": lambda: to_fields(30, 7000),
    "blank-params-9m": lambda: HEAD + TO + b"Content-Type: text/plain; charset=us-ascii "
                               + b"a=b " * 2250000 + b"\r\n\r\nA short body.\r\n",
    "parts-100k-8bit": lambda: eight_bit_parts(100 * 1000),
}

# The header forms: fields GMime decodes (text, encoded words, phrases,
# parameters and file names, in the top header, in parts and in attached
# messages), each as one field of the whole size or as fields of 99 KB.
FIELD = 99 * 1000
BODY = b"\r\nA short body.\r\n"
BOUNDARY = b"hostile-boundary"


def repeat(word, size):
    return word * max(1, size // len(word))


def top_field(name, value):
    """One field of the top header, after those of every message here."""
    to = b"" if name == b"To" else TO
    return SENDER + to + TEXT + name + b": " + value + b"\r\n" + BODY


def subject(value):
    return top_field(b"Subject", value)


def mixed(parts):
    """A text part to foot, then the parts (their header and body)."""
    chunks = [SENDER + TO + b'Content-Type: multipart/mixed; boundary="' + BOUNDARY + b'"\r\n\r\n',
              b"--" + BOUNDARY + b"\r\n" + TEXT + BODY]
    chunks += [b"--" + BOUNDARY + b"\r\n" + part for part in parts]
    chunks.append(b"--" + BOUNDARY + b"--\r\n")
    return b"".join(chunks)


def described(value):
    return TEXT + b"Content-Description: " + value + b"\r\n" + BODY


def attached(subject_value):
    return (b"Content-Type: message/rfc822\r\n\r\nFrom: c@example.org\r\nSubject: " + subject_value +
            b"\r\n" + TEXT + BODY)


def attachment(parameters):
    """An attachment; `parameters` follow its Content-Type or its disposition."""
    content_type, disposition = parameters
    return (b"Content-Type: application/octet-stream" + content_type + b"\r\n"
            b"Content-Disposition: attachment" + disposition + b"\r\n"
            b"Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n")


def filename(name, quoted=True):
    return (b"", b'; filename="' + name + b'"' if quoted else b"; filename=" + name)


def fields_of(size, make, per=FIELD):
    """As many fields of `per` bytes as `size` holds."""
    return [make(per) for _ in range(max(1, size // per))]


OPENING = b"=?utf-8?q? "
LATIN1 = b"r\xe9sum\xe9_"


def latin1_parameters(count, size):
    """A text part's Content-Type of `count` quoted Latin-1 parameters."""
    value = repeat(LATIN1, max(1, size // count - 12))
    parameters = b"".join(b';\r\n p%04d="%s"' % (i, value) for i in range(count))
    return SENDER + TO + b"Content-Type: text/plain; charset=iso-8859-1" + parameters + b"\r\n" + BODY


FORMS = {
    "open-q-subject": lambda size: subject(repeat(OPENING, size)),
    "open-b-subject": lambda size: subject(repeat(b"=?utf-8?b? ", size)),
    "open-tab-subject": lambda size: subject(repeat(b"=?utf-8?q?\t", size)),
    "open-charset-subject": lambda size: subject(repeat(b"=?x-unknown?q? ", size)),
    "open-attached-subjects": lambda size: mixed(fields_of(size, lambda n: attached(repeat(OPENING, n)))),
    "open-descriptions": lambda size: mixed(fields_of(size, lambda n: described(repeat(OPENING, n)))),
    "open-filenames": lambda size: mixed(fields_of(size, lambda n: attachment(filename(repeat(OPENING, n))))),
    "open-to-name": lambda size: top_field(b"To", repeat(OPENING, size) + b"<bob@example.org>"),
    "words-a-subject": lambda size: subject(repeat(b"a ", size)),
    "words-latin1-subject": lambda size: subject(repeat(b"caf\xe9 ", size)),
    "words-ab-subject": lambda size: subject(repeat(b"a=b ", size)),
    "words-abc-subject": lambda size: subject(repeat(b"abc ", size)),
    "words-content-id": lambda size: top_field(b"Content-ID", repeat(b"a ", size)),
    "words-content-location": lambda size: top_field(b"Content-Location", repeat(b"a ", size)),
    "words-transfer-encoding": lambda size: top_field(b"Content-Transfer-Encoding", repeat(b"a ", size)),
    "words-description": lambda size: mixed([described(repeat(b"a ", size))]),
    "words-attached-subject": lambda size: mixed([attached(repeat(b"a ", size))]),
    "names-quoted": lambda size: mixed(fields_of(size, lambda n: attachment(filename(repeat(LATIN1, n))))),
    "names-bare": lambda size: mixed(fields_of(size, lambda n: attachment(filename(repeat(LATIN1, n), False)))),
    "names-name": lambda size: mixed(fields_of(size, lambda n: attachment((b'; name="' + repeat(LATIN1, n) + b'"',
                                                                            b"")))),
    "names-9k": lambda size: mixed(fields_of(size, lambda n: attachment(filename(repeat(LATIN1, n - 1000))), 10000)),
    "names-ascii": lambda size: mixed(fields_of(size, lambda n: attachment(filename(repeat(b"resume_", n))))),
    "names-one": lambda size: mixed([attachment(filename(repeat(LATIN1, size)))]),
    "names-rfc2231": lambda size: mixed([attachment((b"", b"".join(
        b"; filename*%d*=%s%s" % (i, b"iso-8859-1''" if i == 0 else b"", repeat(b"r%E9sum%E9_", size // 5))
        for i in range(5))))]),
    "word-latin1-subject": lambda size: subject(repeat(b"r\xe9sum\xe9", size)),
    "word-b1252-subject": lambda size: subject(b"=?windows-1252?B?" + base64.b64encode(repeat(b"r\xe9sum\xe9", size * 3 // 4))
                                               + b"?="),
    "word-euro-subject": lambda size: subject(b"=?windows-1252?B?" + base64.b64encode(b"\x80" * (size * 3 // 4))
                                              + b"?="),
    "params-latin1-text": lambda size: latin1_parameters(4900, size),
}

# Ordinary charsets of mail, as messages name them.
CHARSETS = [b"UTF-8", b"ISO-8859-1", b"ISO-8859-2", b"windows-1250", b"ISO-8859-5", b"windows-1251", b"ISO-8859-7",
            b"ISO-8859-15", b"ISO-8859-3", b"ISO-8859-4", b"ISO-8859-6", b"ISO-8859-8", b"ISO-8859-9", b"ISO-8859-10",
            b"ISO-8859-13", b"ISO-8859-14", b"ISO-8859-16", b"windows-1252", b"windows-1253", b"windows-1254",
            b"windows-1255", b"windows-1256", b"windows-1257", b"windows-1258", b"KOI8-R", b"KOI8-U", b"IBM850",
            b"IBM852", b"IBM866", b"macintosh", b"TIS-620", b"GB2312", b"GBK", b"GB18030", b"Big5", b"Shift_JIS",
            b"EUC-JP", b"ISO-2022-JP", b"EUC-KR", b"UTF-7", b"US-ASCII"]


def padded(name, size):
    """`name` padded to `size` bytes with trailing commas or slashes."""
    return name + (b"," if name[-1:].isdigit() else b"/") * (size - len(name))


def ibm_spellings(count):
    """`count` spellings of IBM and EBCDIC code pages that iconv opens."""
    names = [b"IBM%03d" % n for n in (37, 273, 277, 278, 280, 284, 285, 297, 420, 424, 437, 500, 850, 852, 855,
                                      857, 860, 861, 862, 863, 864, 865, 866, 869, 870, 871, 875, 880, 905,
                                      918, 1026, 1047)]
    names += [b"EBCDIC-" + n for n in (b"AT-DE", b"AT-DE-A", b"CA-FR", b"DK-NO", b"DK-NO-A", b"ES", b"ES-A",
                                       b"ES-S", b"FI-SE", b"FI-SE-A", b"FR", b"IS-FRISS", b"IT", b"PT", b"UK",
                                       b"US")]
    spellings = []
    for pad in range(count):
        name = names[pad % len(names)]
        spellings.append(padded(name, len(name) + pad // len(names)) if pad >= len(names) else name)
    return spellings


def charset_mix(count, charsets=None, first=()):
    """33,000 short words whose charsets take turns, in fields of 75 KB,
    after a word in each of `first`."""
    charsets = charsets or CHARSETS[:count]
    fields, word = [], 0
    for i in range(0, len(first), 1000):
        words = (b"=?" + name + b"?q?Kowal?=" for name in first[i:i + 1000])
        fields.append(b"Subject: " + b"\r\n ".join(words) + b"\r\n")
    # 3,000 words a field, fewer of long names: every field under 95 KB.
    per = min(3000, 90000 // (max(len(name) for name in charsets) + 12))
    while word < 33000:
        words = []
        for _ in range(min(per, 33000 - word)):
            words.append(b"=?" + charsets[word % len(charsets)] + b"?q?Kowal?=")
            word += 1
        lines = (b" ".join(words[i:i + 4]) for i in range(0, len(words), 4))
        fields.append(b"Subject: " + b"\r\n ".join(lines) + b"\r\n")
    return SENDER + TO + TEXT + b"".join(fields) + BODY


# Spellings GMime keeps in a charset name and glibc's iconv drops from it.
STRAY = [lambda name: b'"' + name, lambda name: name + b"=", lambda name: name + b"'",
         lambda name: name + b" ", lambda name: name + b"\xe9"]


def stray_names(charsets):
    """Each of `charsets` in every stray spelling, the charsets taking turns."""
    return [STRAY[i // len(charsets) % len(STRAY)](charsets[i % len(charsets)])
            for i in range(len(charsets) * len(STRAY))]


def starred(name):
    """`name` with a "*" before its last character, which glibc drops."""
    return name[:-1] + b"*" + name[-1:]


def rfc2231_params(charsets, count=9000, per=3000):
    """`count` RFC 2231 file-name parameters in attachments, `per` to a
    Content-Disposition, their charsets taking turns, spelled with blanks or
    a comment around "=" in turn."""
    around = [b"* = ", b"*(c)=", b"*=(c)", b" *= "]
    parts = []
    for start in range(0, count, per):
        params = b"".join(b";\r\n p%d%s%s''Kowal" % (i, around[i % len(around)], charsets[i % len(charsets)])
                          for i in range(start, min(count, start + per)))
        parts.append(attachment((b"", params)))
    return mixed(parts)


def padded_names(count):
    """Display names in B-encoded words with "=" padding, two in three."""
    names = [b"=?UTF-8?B?xYF1a2FzeiBOb3dhaw==?=", b"=?UTF-8?B?Wm9maWEgS293YWxza2E=?=", b"=?UTF-8?B?SmFu?="]
    def field(name, first):
        return (name + b": " + b",\r\n ".join(b"%s <u%d@example.org>" % (names[i % 3], i)
                                             for i in range(first, first + count)) + b"\r\n")
    return SENDER + TEXT + field(b"To", 0) + field(b"Cc", count) + BODY


CASES = {
    "header-fields-1m": lambda: header_fields(1000 * 1000),
    "to-lines-100k": lambda: to_lines(100 * 1000),
    "one-line-52m": lambda: text_body(b"a" * (52 * MB)),
    "parts-100k": lambda: parts(100 * 1000, 11 * MB),
    "nul-10m": lambda: text_body(b"\0" * (10 * MB)),
    "bare-cr-10m": lambda: text_body(b"\r" * (10 * MB)),
}
CASES.update(LIMIT_CASES)


def digest_leaf(size, per_message):
    """A digest part GMime builds as a leaf, holding a Content-Type line with
    the digest's boundary, then messages with To: fields of addresses."""
    boundary = b"hostile-digest"
    head = (HEAD + TO + b'Content-Type: multipart/digest; boundary="' + boundary + b'"\r\n\r\n--' + boundary +
            b"\r\nContent-Type: application/octet-stream\r\n\r\nContent-Type: multipart/mixed; boundary=\"" +
            boundary + b'"\r\n\r\n')
    message = (b"--" + boundary + b"\r\n\r\nFrom: a@example.org\r\nTo: " +
               b", ".join(b"u%05d@e.org" % i for i in range(per_message)) + b"\r\n\r\nA message.\r\n")
    return head + message * max(1, size // len(message)) + b"--" + boundary + b"--\r\n"


def body_line_across_read(parts):
    """A body line of 400 bytes under a 130-byte boundary runs across byte
    4096 with 199 bytes before it: GMime's second read carries those and so
    ends early, at byte 8119. The closing delimiter line ends there, split
    between its CR and LF, and 20,000 parts follow it in the epilogue."""
    boundary = b"b" * 130
    message = HEAD + TO + b'Content-Type: multipart/mixed; boundary="' + boundary + b'"\r\n\r\n--' + boundary + b"\r\n\r\n"
    message = lines_to(message, 4095 - 199) + b"y" * 398 + b"\r\n"
    closing = b"--" + boundary + b"--\r\n"
    message = lines_to(message, 8119 - len(closing) + 1)
    return message + closing + (b"--" + boundary + b"\r\n\r\nx\r\n") * parts + closing


def lines_to(message, end):
    """`message` filled with short lines up to byte `end`."""
    while len(message) < end:
        left = end - len(message)
        line = 70 if left > 73 else left
        message += b"f" * (line - 2) + b"\r\n"
    return message


def name_across_read(parts):
    """GMime's read after a long field name across byte 4096 ends before
    byte 8192: a delimiter line there is not seen."""
    message = HEAD + TO + b'Content-Type: multipart/mixed; boundary="o"\r\n\r\n--o\r\n'
    message += b"X-P: " + b"a" * (4096 - 129 - len(message) - 7) + b"\r\n" + b"N" * 200 + b": v\r\n"
    fill = 8185 - len(message)
    while fill > 0:
        line = 70 if fill > 78 else fill
        message += b"X-F: " + b"f" * (line - 7) + b"\r\n"
        fill -= line
    return message + b"--o--\r\n" + b"--o\r\n\r\nx\r\n" * parts + b"--o--\r\n"


CASES.update({
    "digest-leaf-10m": lambda: digest_leaf(10500 * 1000, 1000),
    "name-across-read-20k": lambda: name_across_read(20000),
    "body-line-across-read-20k": lambda: body_line_across_read(20000),
    "glued-words-1m": lambda: top_field(b"To", b"==??q??=?" * 111111 + b" <bob@example.org>"),
})
CASES.update({
    "word-latin1-subject-32m": lambda: FORMS["word-latin1-subject"](32 * MB),
    "padded-names-200": lambda: padded_names(200),
    "charsets-1": lambda: charset_mix(1),
    "charsets-2": lambda: charset_mix(2),
    "charsets-8": lambda: charset_mix(8),
    "charsets-all": lambda: charset_mix(len(CHARSETS)),
    "charsets-8-padded": lambda: charset_mix(8, [padded(name, 66 + i % 5) for i, name in enumerate(CHARSETS[:8])]),
    "charsets-ibm-8": lambda: charset_mix(8, first=ibm_spellings(2100)),
    "charsets-8-stray": lambda: charset_mix(8, stray_names(CHARSETS[:8])),
    "params-1": lambda: rfc2231_params([starred(name) for name in CHARSETS[:1]]),
    "params-8": lambda: rfc2231_params([starred(name) for name in CHARSETS[:8]]),
    "word-latin1-subject-12.5m": lambda: FORMS["word-latin1-subject"](12500 * 1000),
    "word-euro-subject-12.5m": lambda: FORMS["word-euro-subject"](12500 * 1000),
})
CASES.update({f"{form}-{label}": (lambda make=make, size=size: make(size))
              for form, make in FORMS.items() for label, size in (("1m", MB), ("10m", 10 * MB))})


# Forms the project parses again after GMime's parse, and limits that hold
# per field or per part only unless they are also totals for the message.
def encoded_words(text, per=57):
    """`text` in B-encoded words of `per` bytes, one to a line (89 bytes
    for 57)."""
    return b"\r\n ".join(b"=?utf-8?B?" + base64.b64encode(text[i:i + per]) + b"?="
                         for i in range(0, len(text), per))


def decoded_from(text, per=57):
    return (FROM.replace(b"Anna Kowalska", encoded_words(text, per)) + b"Subject: Decoded\r\n" + IDS + TO + TEXT
            + BODY)


def hidden_words(count):
    """33,000 encoded words in `count` charsets taking turns, themselves the
    text of B-encoded words."""
    words = b" ".join(b"=?" + CHARSETS[i % count] + b"?q?Kowal?=" for i in range(33000))
    return decoded_from(words)


def spread_parameters(parts, per_part):
    """`parts` text parts with `per_part` parameters each, every field
    within its own limit of 10,000 parameters and words."""
    field = b"Content-Type: text/plain; charset=us-ascii;" + b"\r\n ".join(
        b"abc=defg;" * 7 for _ in range(per_part // 7)) + b"\r\n"
    return mixed([field + BODY for _ in range(parts - 1)])


def decoded_fields(count, size):
    """`count` Subject: fields of `size` bytes, words of 990 letters a line."""
    line = b"a" * 990
    field = b"Subject: " + b"\r\n ".join(line for _ in range(size // (len(line) + 3))) + b"\r\n"
    return SENDER + TO + TEXT + field * count + BODY


REREAD_CASES = {
    "decoded-from-groups-45k": lambda: decoded_from(b"g:" * 45000),
    "decoded-from-3.6m": lambda: decoded_from(b"a," * 1350000, 600),
    "hidden-words-1": lambda: hidden_words(1),
    "hidden-words-8": lambda: hidden_words(8),
    "two-from": lambda: b"From: Anna Kowalska\r\nFrom: Eve <eve@evil.example>\r\nSubject: Two senders\r\n" + IDS + TO
                        + TEXT + BODY,
    "params-255x4900": lambda: spread_parameters(255, 4900),
    "decoded-fields-5x3.9m": lambda: decoded_fields(5, 3900 * 1000),
    "decoded-fields-12x3.9m": lambda: decoded_fields(12, 3900 * 1000),
}
CASES.update(REREAD_CASES)


# Forms whose processing held many copies or objects of their bytes: TNEF
# bodies and property lists, and folded header lines.
TNEF_SIGNATURE = 0x223E9F78
ATT_MAPI_PROPS = 0x00069003
PT_I2, PT_LONG, PT_STRING8, PT_BINARY = 0x0002, 0x0003, 0x001E, 0x0102
PR_BODY, PR_RTF_COMPRESSED, PR_HTML = 0x1000, 0x1009, 0x1013


def tnef_attribute(attribute, data, level=1):
    """One TNEF attribute: level, id, length, data and its checksum."""
    return struct.pack("<BII", level, attribute, len(data)) + data + struct.pack("<H", sum(data) & 0xFFFF)


def mapi_value(prop_type, prop_id, value):
    """One property of a property list; a variable-length value is one
    value, its length and its bytes padded to 4."""
    tag = struct.pack("<HH", prop_type, prop_id)
    if prop_type in (PT_STRING8, PT_BINARY):
        return tag + struct.pack("<II", 1, len(value)) + value + b"\0" * (-len(value) % 4)
    return tag + value


def mapi_props(values):
    return tnef_attribute(ATT_MAPI_PROPS, struct.pack("<I", len(values)) + b"".join(values))


def tnef_message(attributes, code_page=1252):
    """A message whose content is the TNEF stream of `attributes`, in base64,
    as a client of the Windows world sends it."""
    stream = (struct.pack("<IH", TNEF_SIGNATURE, 1)
              + tnef_attribute(0x00089006, struct.pack("<I", 0x00010000))
              + tnef_attribute(0x00069007, struct.pack("<II", code_page, 0))
              + tnef_attribute(0x00078008, b"IPM.Microsoft Mail.Note\0")
              + attributes)
    data = base64.b64encode(stream)
    return (SENDER + TO + b"Subject: Hostile TNEF\r\n"
            b'Content-Type: application/ms-tnef; name="winmail.dat"\r\nContent-Transfer-Encoding: base64\r\n\r\n'
            + b"".join(data[i:i + 76] + b"\r\n" for i in range(0, len(data), 76)))


def tnef_of_size(size, make):
    """make(n) gives a TNEF message for a body of n bytes; the n that makes
    about `size` bytes of message (base64 lines cost 78 bytes for 57)."""
    return make(max(0, (size - len(make(0))) * 57 // 78))


RTF_PREFIX = 207  # the bytes compressed RTF preloads into its dictionary


def compressed_rtf(tokens, declared):
    """An LZFu stream: RTF text as literals, then `tokens` references that
    each copy 17 bytes of the run before them (2 bytes for 17), the text's
    end and the end marker; its header declares `declared` raw bytes."""
    ops = [bytes([b]) for b in b"{\\rtf1\\ansi\\ansicpg1252\\deff0 a"]
    write = RTF_PREFIX + len(ops)
    for _ in range(tokens):
        ops.append(struct.pack(">H", ((write - 1) & 0xFFF) << 4 | 15))
        write += 17
    ops += [b"}", struct.pack(">H", ((write + 1) & 0xFFF) << 4)]  # the end marker names the write position
    body = bytearray()
    for i in range(0, len(ops), 8):
        group = ops[i:i + 8]
        body.append(sum(1 << bit for bit, op in enumerate(group) if len(op) == 2))
        body += b"".join(group)
    crc = (~zlib.crc32(bytes(body), 0xFFFFFFFF)) & 0xFFFFFFFF
    return struct.pack("<IIII", len(body) + 12, declared, 0x75465A4C, crc) + bytes(body)


def rtf_expanding(size):
    return tnef_of_size(size, lambda n: tnef_message(mapi_props(
        [mapi_value(PT_BINARY, PR_RTF_COMPRESSED, compressed_rtf(n * 8 // 17, 4096))])))


CYRILLIC_LINE = ("Добрый день, отчёт за квартал во вложении; цифры сверены с бухгалтерией.\r\n"
                 .encode("cp1251"))


def plain_tnef_1251(size):
    return tnef_of_size(size, lambda n: tnef_message(mapi_props(
        [mapi_value(PT_STRING8, PR_BODY, repeat(CYRILLIC_LINE, n) + b"\0")]), 1251))


def tnef_props(size):
    """One property list: a short plain-text body, then PT_LONG and PT_I2
    properties taking turns, ids 0x6000 to 0x7FFF over and over."""
    def make(n):
        values = [mapi_value(PT_STRING8, PR_BODY, b"The report is attached.\r\n\0")]
        for i in range(n // 8):
            prop_id = 0x6000 + i % 0x2000
            values.append(mapi_value(PT_LONG, prop_id, struct.pack("<I", i)) if i % 2 else
                          mapi_value(PT_I2, prop_id, struct.pack("<HH", i & 0xFFFF, 0)))
        return tnef_message(mapi_props(values))
    return tnef_of_size(size, make)


def folded(size, line_end):
    """One field folded into blank continuation lines (a blank and the line
    end each) up to `size` bytes of message."""
    head = SENDER + TO + TEXT + b"X-Folded: a"
    lines = max(1, (size - len(head) - len(BODY) - 2) // (len(line_end) + 1))
    return head + (line_end + b" ") * lines + b"\r\n" + BODY


HTML_LINE = b"<p>The quarter's report is attached; the figures are checked.</p>\r\n"


def html_and_rtf(text):
    """Both bodies of `text` bytes each: the HTML stored, the RTF compressed
    to a 17th of its text and declaring its size."""
    tokens = text // 17
    return tnef_message(mapi_props([mapi_value(PT_BINARY, PR_HTML, repeat(HTML_LINE, text)),
                                    mapi_value(PT_BINARY, PR_RTF_COMPRESSED,
                                               compressed_rtf(tokens, tokens * 17 + 64))]))


EXPANDING_FORMS = {
    "rtf-expanding": rtf_expanding,
    "plain-tnef-1251": plain_tnef_1251,
    "tnef-props": tnef_props,
    "folded-crlf": lambda size: folded(size, b"\r\n"),
    "folded-cr": lambda size: folded(size, b"\r"),
}
CASES.update({f"{form}-{label}": (lambda make=make, size=size: make(size))
              for form, make in EXPANDING_FORMS.items() for label, size in (("10m", 10 * MB), ("50m", 50 * MB))})
CASES.update({
    "plain-tnef-1251-1.5m": lambda: plain_tnef_1251(1500 * 1000),
    # 52,400,000 bytes: serve takes up to 52,428,800.
    "word-subject-52m": lambda: subject(b"a" * (52400 * 1000 - len(subject(b"")))),
    "html-and-rtf-12m": lambda: html_and_rtf(12 * MB),
})


def main(cases=CASES, usage=__doc__):
    """Writes each case into the folder named on the command line, as NAME.eml."""
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):  # "--help" is no folder to fill
        sys.exit(usage)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in cases.items():
        with open(os.path.join(folder, name + ".eml"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
