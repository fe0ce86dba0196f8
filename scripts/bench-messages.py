#!/usr/bin/env python3
"""Writes the messages of the delivery benchmark into a folder, from
anna@example.com (the sample installation's local user) to bob@example.org:

  plain-5k.eml          5 KB of plain text
  html-reply-50k.eml    an HTML reply of 50 KB quoting the thread below it
  attachment-2.7m.eml   text and HTML with a 2.7 MB attachment
  attachment-50m.eml    the same with an attachment that makes 50 MB
  plain-50m.eml         50 MB of plain text
  plain-20m.eml, plain-60m.eml
                        20 MB and 60 MB of plain text (dropped into the
                        pickup folder: plain text costs the most memory)
  plain-1m.eml, plain-10m.eml, html-1m.eml, html-10m.eml
                        plain text and an HTML reply of 1 MB and 10 MB
  tnef-50m.eml          50 MB of TNEF (application/ms-tnef): an RTF body and
                        an attachment, as a mail client of the Windows
                        world sends them

usage: bench-messages.py FOLDER
"""
import base64
import os
import random
import struct
import sys


def header(subject, content_type, message_id):
    return ("From: Anna Kowalska <anna@example.com>\r\nTo: Bob Miller <bob@example.org>\r\n"
            f"Subject: {subject}\r\nDate: Mon, 14 Apr 2025 09:30:00 +0200\r\n"
            f"Message-ID: <{message_id}@example.com>\r\nMIME-Version: 1.0\r\n"
            f"Content-Type: {content_type}\r\n\r\n")


def lines(line, size):
    """Whole copies of `line` up to `size` bytes."""
    return line * (size // len(line))


def base64_lines(size, seed):
    """Base64 lines of 76 characters, `size` bytes in all."""
    data = random.Random(seed).randbytes(size * 3 // 4)
    text = base64.b64encode(data).decode()
    return "".join(text[i:i + 76] + "\r\n" for i in range(0, len(text), 76))


def plain(size):
    return header("Status", "text/plain; charset=us-ascii", "bench-plain") + lines(
        "The weekly status is unchanged; the rollout continues as planned.\r\n", size)


def html_reply(size):
    return header("RE: Offer", "text/html; charset=utf-8", "bench-reply") + (
        "<html><body><p>Thank you, the offer is accepted.</p>\r\n"
        "<div style=\"border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm\">"
        "<p><b>From:</b> Bob Miller &lt;bob@example.org&gt;<br><b>Sent:</b> Monday</p></div>\r\n"
        + lines("<p>Earlier text of the thread, quoted in full as clients do.</p>\r\n", size)
        + "</body></html>\r\n")


def with_attachment(size, seed, name):
    return header("Documents", "multipart/mixed; boundary=\"part-1\"", name) + (
        "--part-1\r\nContent-Type: multipart/alternative; boundary=\"part-2\"\r\n\r\n"
        "--part-2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe documents are attached.\r\n"
        "--part-2\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><body><p>The documents are attached.</p></body></html>\r\n"
        "--part-2--\r\n"
        "--part-1\r\nContent-Type: application/pdf; name=\"offer.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"offer.pdf\"\r\n\r\n"
        + base64_lines(size, seed) + "--part-1--\r\n")


def tnef_attribute(level, attribute, data):
    """One TNEF attribute: level, id, length, data and its checksum."""
    return struct.pack("<BII", level, attribute, len(data)) + data + struct.pack("<H", sum(data) & 0xFFFF)


def tnef_stream(size, seed):
    """A TNEF stream of about `size` bytes: an RTF body (stored, "MELA")
    and one attachment of random bytes."""
    rtf = (b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
           + b"The documents are attached.\\par Regards\\par }")
    body = struct.pack("<IIII", len(rtf) + 12, len(rtf), 0x414C454D, 0) + rtf
    props = struct.pack("<IHHII", 1, 0x0102, 0x1009, 1, len(body)) + body + b"\0" * (-len(body) % 4)
    attachment = random.Random(seed).randbytes(max(0, size - len(props) - 200))
    return (struct.pack("<IH", 0x223E9F78, 1)
            + tnef_attribute(1, 0x00089006, struct.pack("<I", 0x00010000))
            + tnef_attribute(1, 0x00069007, struct.pack("<II", 1252, 0))
            + tnef_attribute(1, 0x00078008, b"IPM.Microsoft Mail.Note\0")
            + tnef_attribute(1, 0x00069003, props)
            + tnef_attribute(2, 0x00069002, struct.pack("<HIHHI", 1, 0xFFFFFFFF, 0, 0, 0))
            + tnef_attribute(2, 0x00018010, b"offer.pdf\0")
            + tnef_attribute(2, 0x0006800F, attachment))


def tnef(size, seed):
    data = base64.b64encode(tnef_stream(size * 3 // 4, seed)).decode()
    content_type = "application/ms-tnef; name=\"winmail.dat\"\r\nContent-Transfer-Encoding: base64"
    return header("Documents", content_type, "bench-tnef") + (
        "".join(data[i:i + 76] + "\r\n" for i in range(0, len(data), 76)))


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):  # "--help" is no folder to fill
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    messages = {
        "plain-5k": plain(5 * 1024),
        "html-reply-50k": html_reply(49 * 1024),
        "attachment-2.7m": with_attachment(2_700_000, 1, "bench-attachment-1"),
        "attachment-50m": with_attachment(50_000_000, 2, "bench-attachment-2"),
        "plain-50m": plain(50_000_000),
        "plain-20m": plain(20_000_000),
        "plain-60m": plain(60_000_000),
        "plain-1m": plain(1_000_000),
        "plain-10m": plain(10_000_000),
        "html-1m": html_reply(1_000_000),
        "html-10m": html_reply(10_000_000),
        "tnef-50m": tnef(50_000_000, 3),
    }
    for name, text in messages.items():
        with open(os.path.join(folder, name + ".eml"), "w", newline="") as out:
            out.write(text)


if __name__ == "__main__":
    main()
