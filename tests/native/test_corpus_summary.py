"""The end of the whole test run on a checkout without the shared corpus: a
tree of its own, configured with a corpus folder that does not exist, builds
the cabinet tests, ctest runs them, and scripts/corpus-skips.py (which
scripts/test.sh runs after ctest) names in one line how many skipped for
want of the corpus: every one that skipped there. The tree stays in
PENDREL_SCRATCH_DIR, so later runs build only what changed."""

import os
import subprocess

SOURCE = os.environ["PENDREL_SOURCE_DIR"]
TREE = os.environ["PENDREL_SCRATCH_DIR"]
MISSING = os.path.join(TREE, "no-such-corpus")
# The programs the tree leaves unbuilt, and the tests that build or fuzz.
OTHER_TESTS = r"_NOT_BUILT|^build\.|^layout\.|^fuzz_|^run\."


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def test_one_line_counts_the_tests_skipped_for_want_of_the_corpus():
    if not os.path.exists(os.path.join(TREE, "CMakeCache.txt")):
        configured = run(["cmake", "-S", SOURCE, "-B", TREE, "-G", "Ninja",
                          "-DCMAKE_C_COMPILER=" + os.environ["PENDREL_C_COMPILER"],
                          "-DCMAKE_CXX_COMPILER=" + os.environ["PENDREL_CXX_COMPILER"],
                          "-DPENDREL_SANITIZE=OFF", "-DPENDREL_WINDOWS=OFF", "-DPENDREL_CORPUS_DIR=" + MISSING])
        assert configured.returncode == 0, configured.stdout + configured.stderr
    built = run(["cmake", "--build", TREE, "--target", "cabinet_tests"])
    assert built.returncode == 0, built.stdout + built.stderr
    tests = run(["ctest", "--test-dir", TREE, "-j", "4", "-E", OTHER_TESTS])
    assert tests.returncode == 0, tests.stdout + tests.stderr
    skipped = [line for line in tests.stdout.splitlines() if line.endswith("(Skipped)")]
    assert len(skipped) > 50, tests.stdout

    summary = run([os.path.join(SOURCE, "scripts", "corpus-skips.py"), TREE])
    assert summary.returncode == 0
    assert summary.stdout == (f"{len(skipped)} tests skipped for want of the shared corpus, not found at {MISSING}"
                              " (README.md, Tests, says what it is and where it comes from)\n")
