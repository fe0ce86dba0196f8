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

Run by scripts/bench-delivery.sh, never by the test suite.
"""
import os
import sys

MB = 1000 * 1000
HEAD = (b"From: Anna Kowalska <anna@example.com>\r\n"
        b"Subject: Hostile size\r\n"
        b"Message-ID: <hostile@example.com>\r\n"
        b"MIME-Version: 1.0\r\n")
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

CASES = {
    "header-fields-1m": lambda: header_fields(1000 * 1000),
    "to-lines-100k": lambda: to_lines(100 * 1000),
    "one-line-52m": lambda: text_body(b"a" * (52 * MB)),
    "parts-100k": lambda: parts(100 * 1000, 11 * MB),
    "nul-10m": lambda: text_body(b"\0" * (10 * MB)),
    "bare-cr-10m": lambda: text_body(b"\r" * (10 * MB)),
}
CASES.update(LIMIT_CASES)


def main(cases=CASES, usage=__doc__):
    """Writes each case into the folder named on the command line, as NAME.eml."""
    if len(sys.argv) != 2:
        sys.exit(usage)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in cases.items():
        with open(os.path.join(folder, name + ".eml"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
