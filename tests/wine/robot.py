"""Runs a program and the robot side by side in one Wine prefix.

The robot (tests/robot/robot.cpp) drives the program's windows from a
script of one step a line; run_with_robot starts the program, runs the
robot over the script, then waits for the program, and hands back both
outputs. A failed robot step leaves the program waiting on its window, so
the program is then ended (it is this run's own process)."""

import dataclasses
import os
import subprocess
import tempfile
import textwrap
import time


@dataclasses.dataclass
class RobotRun:
    program_rc: int
    program_out: str
    robot_rc: int
    robot_out: str

    def report(self):
        return (f"--- robot (exit {self.robot_rc})\n{self.robot_out}"
                f"--- program (exit {self.program_rc})\n{self.program_out}")

    def values(self):
        """The program's "name=value" output lines as a dictionary."""
        out = {}
        for line in self.program_out.splitlines():
            name, sep, value = line.partition("=")
            if sep:
                out[name.strip()] = value.rstrip("\r")
        return out

    def check(self):
        """Raises with both outputs unless the robot did every step."""
        if self.robot_rc != 0:
            raise AssertionError("robot failed\n" + self.report())
        return self


def q(text):
    """`text` as one argument of a robot script line: in double quotes,
    with a quote inside it doubled."""
    return '"' + text.replace('"', '""') + '"'


def _read(file):
    file.seek(0)
    return file.read()


def run_with_robot(prefix, robot_exe, program_args, script, timeout=60,
                   after_robot_timeout=None):
    """Starts `wine program_args...`, runs the robot over `script` (a text,
    dedented), waits for the program and returns a RobotRun. With no
    script (None) only the program runs."""
    with tempfile.TemporaryDirectory(prefix="robot-") as work, \
            prefix.output_file() as program_out, \
            prefix.output_file() as program_err:
        program = prefix.start(program_args, stdout=program_out, stderr=program_err)
        robot_rc, robot_out = 0, ""
        if script is not None:
            path = os.path.join(work, "script.txt")
            with open(path, "w", encoding=prefix.text_encoding) as f:
                f.write(textwrap.dedent(script).strip() + "\n")
            try:
                result = prefix.wine([robot_exe, prefix.windows_path(path)], timeout=timeout)
                robot_rc, robot_out = result.returncode, result.stdout
            except subprocess.TimeoutExpired:
                robot_rc, robot_out = -1, f"robot did not finish within {timeout} s\n"
        wait = timeout if robot_rc == 0 else 2
        if after_robot_timeout is not None and robot_rc == 0:
            wait = after_robot_timeout
        deadline = time.time() + wait
        while program.poll() is None and time.time() < deadline:
            time.sleep(0.02)
        if program.poll() is None:
            program.kill()
            program.wait()
            program_rc = -9
        else:
            program_rc = program.returncode
        return RobotRun(program_rc, _read(program_out) + _read(program_err),
                        robot_rc, robot_out)


def folder_picker_steps(folder_name):
    """Robot steps that choose C:\\FOLDER_NAME in the system's folder picker
    ("Browse for Folder", its tree 14145) by typing, as a user at the
    keyboard would: My Computer, C:, then the folder."""
    return f"""
        type "My Computer" 14145
        key right 14145
        sleep 300
        key down 14145
        type "C:" 14145
        key right 14145
        sleep 300
        key down 14145
        type "{folder_name}" 14145
        sleep 300
        """
