"""Independent check of a saved message with Python's email package.

usage: check_message.py MESSAGE EXPECTATIONS [MESSAGE EXPECTATIONS ...]
Each EXPECTATIONS file holds key=value lines (UTF-8): text, html (fragments the text
and HTML bodies must contain), text_charset, html_charset, content_id.
Exits 0 when everything holds, else prints what does not and exits 1.
"""
import email
import email.policy
import sys


def walk(part, parent=None):
    yield part, parent
    if part.is_multipart():
        for child in part.iter_parts() if hasattr(part, "iter_parts") else part.get_payload():
            yield from walk(child, part)


def body(message, subtype):
    """The first inline text/<subtype> part, following the first child of
    multipart/mixed and every child of alternative and related."""
    def find(part):
        if part.get_content_disposition() == "attachment":
            return None
        if part.is_multipart():
            children = list(part.iter_parts())
            if part.get_content_subtype() == "mixed":
                children = children[:1]
            for child in children:
                found = find(child)
                if found is not None:
                    return found
            return None
        return part if part.get_content_type() == "text/" + subtype else None
    return find(message)


def check(message_path, expectations_path):
    data = open(message_path, "rb").read()
    expected = dict(line.split("=", 1) for line in open(expectations_path, encoding="utf-8").read().splitlines() if line)
    message = email.message_from_bytes(data, policy=email.policy.default)
    problems = []
    for subtype in ("plain", "html"):
        key = "text" if subtype == "plain" else "html"
        part = body(message, subtype)
        if part is None:
            problems.append("no text/%s body" % subtype)
            continue
        if (part.get_content_charset() or "").lower() != expected[key + "_charset"].lower():
            problems.append("text/%s charset %r, expected %r" % (subtype, part.get_content_charset(), expected[key + "_charset"]))
        content = part.get_content()
        if expected[key] not in content:
            problems.append("text/%s body lacks %r: %r" % (subtype, expected[key], content[-300:]))
    pictures = [(part, parent) for part, parent in walk(message) if part.get("Content-ID") == "<%s>" % expected["content_id"]]
    if len(pictures) != 1:
        problems.append("%d parts with Content-ID %s" % (len(pictures), expected["content_id"]))
    else:
        part, parent = pictures[0]
        if parent is None or parent.get_content_type() != "multipart/related":
            problems.append("the picture is not inside multipart/related")
        if part.get_content_disposition() != "inline":
            problems.append("the picture is not inline")
        html = body(message, "html")
        if html is None or not any(p is html for p in parent.iter_parts()):
            problems.append("the picture is not related to the HTML body")
    for problem in problems:
        print("%s: %s" % (message_path, problem))
    return not problems


def main():
    paths = sys.argv[1:]
    results = [check(paths[i], paths[i + 1]) for i in range(0, len(paths), 2)]
    return 0 if paths and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
