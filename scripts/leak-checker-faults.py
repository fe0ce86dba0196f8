#!/usr/bin/env python3
"""Says whether every test that failed in a ctest run failed only because
LeakSanitizer's own tracer crashed after the test had passed.

Under heavy load the leak checker's tracer (the task that stops the process
to scan it at exit) now and then dies of a signal of its own ("Tracer caught
signal 11"); the process then ends non-zero although every test in it passed
and no leak was reported. Such a run says nothing about our code, so the
test script runs those tests once more. Anything else is a real failure.

Usage: leak-checker-faults.py build/Testing/Temporary
(the folder of ctest's LastTest.log and LastTestsFailed.log).
Exit 0 and the names on standard output when every failure is of that kind.
"""
import re
import sys

TRACER_FAULT = re.compile(r"^Tracer caught signal \d+", re.M)
CHECKER_ENDED = "LeakSanitizer has encountered a fatal error"
GTEST_PASSED = re.compile(r"^\[  PASSED  \] \d+ tests?\.$", re.M)
GTEST_FAILED = re.compile(r"^\[  FAILED  \]", re.M)
LEAK_FOUND = "ERROR: LeakSanitizer: detected memory leaks"


def outputs(log):
    """Each test's name in the log, with its output."""
    start = re.compile(r"^\d+/\d+ Test: ([^\n]*)$", re.M)
    starts = list(start.finditer(log))
    for index, match in enumerate(starts):
        end = starts[index + 1].start() if index + 1 < len(starts) else len(log)
        output, _, _ = log[match.end():end].partition("\n<end of output>\n")
        yield match.group(1), output


def failed_names(listing):
    """The names in LastTestsFailed.log, whose lines are "number:name"."""
    return [line.split(":", 1)[1] for line in listing.splitlines() if ":" in line]


def is_tracer_fault(output):
    return (
        TRACER_FAULT.search(output) is not None
        and CHECKER_ENDED in output
        and GTEST_PASSED.search(output) is not None
        and GTEST_FAILED.search(output) is None
        and LEAK_FOUND not in output
    )


def main():
    folder = sys.argv[1]
    with open(folder + "/LastTest.log", encoding="utf-8", errors="replace") as file:
        output_of = dict(outputs(file.read()))
    with open(folder + "/LastTestsFailed.log", encoding="utf-8", errors="replace") as file:
        failed = failed_names(file.read())
    if not failed or not all(is_tracer_fault(output_of.get(name, "")) for name in failed):
        return 1
    print("\n".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
