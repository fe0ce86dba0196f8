#!/usr/bin/env python3
"""Writes the seeds of the processing memory fuzz target
(processor/fuzz/ProcessingMemoryEntry.h) into memory-fuzz/ beside this
script: the forms of scripts/hostile-messages.py whose processing once held
many times their size, each just large enough that such a processing passes
the target's bound (a few bytes per byte over a fixed allowance), so that
libFuzzer starts from them.

usage: make-memory-fuzz-seeds.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "scripts", "hostile-messages.py")
spec = importlib.util.spec_from_file_location("hostile_messages", SCRIPT)
hostile = importlib.util.module_from_spec(spec)
spec.loader.exec_module(hostile)

KB = 1000
SEEDS = {
    "rtf-expanding": hostile.rtf_expanding(32 * KB),
    "plain-tnef-1251": hostile.plain_tnef_1251(32 * KB),
    "tnef-props": hostile.tnef_props(96 * KB),
    "folded-crlf": hostile.folded(64 * KB, b"\r\n"),
    "folded-cr": hostile.folded(64 * KB, b"\r"),
    "word-subject": hostile.subject(b"a" * (64 * KB)),
}

folder = os.path.join(HERE, "memory-fuzz")
os.makedirs(folder, exist_ok=True)
for name, message in SEEDS.items():
    with open(os.path.join(folder, name + ".eml"), "wb") as f:
        f.write(message)
