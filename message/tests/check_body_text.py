"""Independent check of footed bodies with Python's email package.

usage: check_body_text.py MESSAGE [MESSAGE ...]
Beside each MESSAGE, MESSAGE.plain and MESSAGE.html hold (UTF-8) the whole
text the first text/plain and text/html parts must read as, byte for byte.
Exits 0 when every body reads so, else prints what does not and exits 1.
"""
import email
import email.policy
import sys


def first_part(message, content_type):
    for part in message.walk():
        if part.get_content_type() == content_type:
            return part
    return None


def check(path):
    message = email.message_from_bytes(open(path, "rb").read(), policy=email.policy.default)
    problems = list(message.defects)
    for subtype in ("plain", "html"):
        expected = open(path + "." + subtype, "rb").read().decode("utf-8")
        part = first_part(message, "text/" + subtype)
        if part is None:
            problems.append("no text/%s part" % subtype)
            continue
        problems.extend(part.defects)
        content = part.get_content()
        if content != expected:
            problems.append("text/%s reads %r, expected %r" % (subtype, content[:400], expected[:400]))
    for problem in problems:
        print("%s: %s" % (path, problem))
    return not problems


def main():
    results = [check(path) for path in sys.argv[1:]]
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
