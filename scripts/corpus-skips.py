#!/usr/bin/python3
"""The end of a test run: one line that counts the tests skipped for want of
the shared corpus (and says where it was looked for), from the log of the
build's last ctest run (Testing/Temporary/LastTest.log); nothing when none
was. Tests that need the corpus skip with a reason that says "corpus ... not
found": a GoogleTest case is a skipped CTest test of its own, a pytest case
counts through its file's "SKIPPED [N] ...: reason" lines (pytest -rs).

  scripts/corpus-skips.py BUILD"""

import os
import re
import sys

WANT_OF_CORPUS = re.compile(r"corpus\b.*\bnot found")
TEST_START = re.compile(r"^\d+/\d+ Testing: ", re.M)
PYTEST_SKIPS = re.compile(r"^SKIPPED \[(\d+)\] (.*)$", re.M)


def corpus_dir(build):
    """The corpus folder the build was configured with (CMakeCache.txt)."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("PENDREL_CORPUS_DIR:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "../shared/corpus"


def count_skips(log):
    """Tests the log's run skipped for want of the corpus."""
    count = 0
    for block in TEST_START.split(log)[1:]:
        output = block.split("<end of output>", 1)[0]
        if "Skip regular expression found in output" in block or "\nTest Skipped" in block:
            if WANT_OF_CORPUS.search(output):
                count += 1
            continue
        count += sum(int(n) for n, reason in PYTEST_SKIPS.findall(output) if WANT_OF_CORPUS.search(reason))
    return count


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/corpus-skips.py BUILD")
    build = sys.argv[1]
    try:
        with open(os.path.join(build, "Testing", "Temporary", "LastTest.log"), errors="replace") as f:
            log = f.read()
    except OSError:
        return
    count = count_skips(log)
    if count:
        print(f"{count} tests skipped for want of the shared corpus, not found at {corpus_dir(build)}"
              " (README.md, Tests, says what it is and where it comes from)")


if __name__ == "__main__":
    main()
