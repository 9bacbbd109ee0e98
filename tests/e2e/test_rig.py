"""The rig's prefixes are what the Windows-side tests rely on: a 32-bit
prefix, a 64-bit one where our 32-bit programs run under WOW64, and a
Windows version that a test can choose; and the robot's steps wait for
what a click does, however slowly the program gets to it."""

import os
import re

import pytest

import winerig
from robot import run_with_robot

RIG_PROGRAMS = os.path.join(os.environ.get("PENDREL_WINDOWS_DIR", ""), "tests", "wine")
SYSINFO = os.path.join(RIG_PROGRAMS, "rig-sysinfo.exe")
SLOW_QUESTION = os.path.join(RIG_PROGRAMS, "rig-slow-question.exe")


def sysinfo(prefix):
    result = prefix.wine([SYSINFO], check=True)
    return dict(line.split("=", 1) for line in result.stdout.split())


def test_each_architecture_runs_32_bit_programs(prefix):
    info = sysinfo(prefix)
    assert info["wow64"] == ("1" if prefix.arch == "win64" else "0")


@pytest.fixture(scope="module")
def shared_prefix():
    with winerig.Prefix("win32") as p:
        yield p


@pytest.mark.parametrize("name, platform, version", [
    ("win98", "1", "4.10"),
    ("winxp", "2", "5.1"),
    ("vista", "2", "6.0"),
    ("win7", "2", "6.1"),
    ("win8", "2", "6.2"),
])
def test_prefix_reports_the_chosen_windows_version(shared_prefix, name, platform, version):
    shared_prefix.set_version(name)
    info = sysinfo(shared_prefix)
    assert (info["platform"], info["version"]) == (platform, version)


def test_closing_a_prefix_ends_its_server_and_removes_it():
    p = winerig.Prefix("win32")
    server = p.server
    p.close()
    assert server.poll() is not None
    assert not os.path.exists(p.path)


# The program answers each click only after 1.5 s, its dialog still shown.
@pytest.mark.parametrize("count, script, robot_ok, seen", [
    # The second question has the first one's title: the wait after a press
    # finds the new dialog, not the one the press is closing.
    (2, """
        wait-window "Slow question" 20000
        press &Yes
        wait-window "Slow question" 20000
        press &No
        exit-code 0 20000
        """, True, "answer 1=yes\nanswer 2=no"),
    # expect-no-window lets the pressed dialog go first.
    (1, """
        wait-window "Slow question" 20000
        press &No
        expect-no-window "Slow question" 500
        exit-code 0 20000
        """, True, "answer 1=no"),
    # A press that closes nothing is not taken for one that does.
    (1, """
        wait-window "Slow question" 20000
        press &Stay
        wait-window "Slow question" 1000
        """, False, "only the window of the last press, still shown"),
    (1, """
        wait-window "Slow question" 20000
        press &Stay
        expect-no-window "Slow question" 500
        """, False, "still shown after 10000 ms"),
], ids=["same-title", "no-window-after", "wait-past-open", "no-window-past-open"])
def test_robot_waits_for_the_effect_of_a_press(shared_prefix, robot_exe, count, script, robot_ok, seen):
    run = run_with_robot(shared_prefix, robot_exe, [SLOW_QUESTION, str(count), "1500"], script)
    assert (run.robot_rc == 0) == robot_ok, run.report()
    assert seen in (run.program_out if robot_ok else run.robot_out).replace("\r", ""), run.report()


def test_robot_waits_for_a_late_paint(shared_prefix, robot_exe):
    # The dialog leaves its paint waiting for 1.5 s: wait-painted ends only
    # after the program has painted (the tick counts are one clock).
    run = run_with_robot(shared_prefix, robot_exe, [SLOW_QUESTION, "1", "1500", "late-paint"], """
        wait-window "Slow question" 20000
        wait-painted 20000
        press &Yes
        exit-code 0 20000
        """).check()
    painted = int(re.search(r"painted tick=(\d+)", run.program_out).group(1))
    seen = int(re.search(r"painted after \d+ ms, tick (\d+)", run.robot_out).group(1))
    assert seen >= painted, run.report()
