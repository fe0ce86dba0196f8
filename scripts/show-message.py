#!/usr/bin/env python3
"""Prints a delivered message for a reader: its header fields (the envelope
lines a delivery folder puts in front come first), then every text part
decoded. Usage: show-message.py FILE"""
import email
import email.policy
import sys


def main(path):
    with open(path, "rb") as file:
        message = email.message_from_binary_file(file, policy=email.policy.default)
    for name, value in message.items():
        print(f"{name}: {value}")
    for part in message.walk():
        if part.is_multipart():
            continue
        kind = part.get_content_type()
        print(f"\n----- {kind} -----")
        if part.get_content_maintype() == "text":
            print(part.get_content().replace("\r\n", "\n").rstrip("\n"))
        else:
            print(f"({len(part.get_payload(decode=True) or b'')} bytes)")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
