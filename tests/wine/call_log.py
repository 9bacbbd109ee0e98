"""The call log that the stand-in tools of tests/hosts write (call_recorder,
com_test_dll): C:\\pendrel-calls.log of a prefix, one line a call."""

import os
import time

LOG = "pendrel-calls.log"


def clear_log(prefix):
    if os.path.exists(prefix.drive_c(LOG)):
        os.remove(prefix.drive_c(LOG))


def read_log(prefix, expected=0, timeout=15.0):
    """The call log's lines, waiting until `expected` lines are there (the
    programs started without waiting are not waited for)."""
    deadline = time.time() + timeout
    while True:
        lines = []
        if os.path.exists(prefix.drive_c(LOG)):
            with open(prefix.drive_c(LOG), "rb") as f:
                lines = [line.decode("cp1252") for line in f.read().split(b"\r\n") if line]
        if len(lines) >= expected or time.time() > deadline:
            return lines
        time.sleep(0.2)
