#!/usr/bin/env python3
"""Writes the big HTML bodies of the delivery benchmark: HTML bodies of 50 MB,
where every copy of the body costs its size (or twice that as UTF-16) in
memory. Each comes from a sender with a footer rule, so that processing
reaches it. (The big text body is one of the hostile messages.)

usage: big-bodies.py FOLDER

  html-one-line-50m   an HTML body of one 50 MB line
  html-lines-50m      an HTML body of 50 MB in ordinary lines

Run by scripts/bench-delivery.sh, never by the test suite.
"""
import importlib.util
import os

# The hostile messages' header and writer, loaded from their file (its name
# is no module name).
_spec = importlib.util.spec_from_file_location(
    "hostile_messages", os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile-messages.py"))
hostile = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(hostile)

PARAGRAPH = b'<p>An ordinary paragraph with <b>bold</b> text &amp; a <a href="https://example.com/">link</a>.</p>'


def html_body(size, line_end):
    paragraph = PARAGRAPH + line_end
    count = size // len(paragraph)
    html = b"<html><head><title>Big</title></head><body>" + line_end + paragraph * count + b"</body></html>"
    return hostile.HEAD + hostile.TO + b"Content-Type: text/html; charset=utf-8\r\n\r\n" + html + b"\r\n"


CASES = {
    "html-one-line-50m": lambda: html_body(50 * hostile.MB, b""),
    "html-lines-50m": lambda: html_body(50 * hostile.MB, b"\r\n"),
}

if __name__ == "__main__":
    hostile.main(CASES, __doc__)
