"""The Wine rig: throwaway Wine prefixes under one Xvfb display for every
Windows-side test.

State lives in one folder (the rig folder, normally <build>/wine):
  display        the Xvfb display number and its process id (for the
                 templates and the unit-test prefix)
  home/          the HOME given to Wine, so nothing touches the real one
  templates/     one prefix per architecture (win32, win64), made once
  prefixes/      prefixes in use, copied from a template
  lock           serialises set-up between concurrent test processes

Tests use Prefix (a context manager) or the pytest fixtures of
tests/e2e/conftest.py; each Prefix draws on an Xvfb screen of its own, so
that tests running side by side see none of each other's windows in their
screenshots; the GoogleTest programs of the Windows build run
through `winerig.py run`, the build's cross-compiling emulator.
Every process the rig starts is ended by its id when it is done with it:
the shared Xvfb by `winerig.py teardown`, a prefix's wineserver and screen
when the prefix closes (or by the teardown, when a test process was killed).
"""

import contextlib
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

ARCHES = ("win32", "win64")

# Windows versions a prefix can report (Wine's own names).
VERSIONS = ("win95", "win98", "winme", "nt40", "win2k", "winxp", "win2003",
            "vista", "win7", "win8", "win81", "win10")


def default_rig_dir():
    return os.environ.get("PENDREL_RIG_DIR") or os.path.join(
        tempfile.gettempdir(), "pendrel-wine-rig")


@contextlib.contextmanager
def _locked(rig_dir):
    os.makedirs(rig_dir, exist_ok=True)
    with open(os.path.join(rig_dir, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie still answers kill(0); treat it as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def _base_env(rig_dir):
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(rig_dir, "home"),
        "WINEDEBUG": "-all",
        # No desktop-menu helper writing links into HOME; no Mono or Gecko
        # installer dialogs when a prefix is made.
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=;mshtml=",
        "LANG": "C.UTF-8",
    })
    env.pop("WINEPREFIX", None)
    env.pop("WINEARCH", None)
    return env


# ---- display -------------------------------------------------------------

def _read_display(rig_dir):
    try:
        with open(os.path.join(rig_dir, "display")) as f:
            number, pid = f.read().split()
        return int(number), int(pid)
    except (OSError, ValueError):
        return None


def _free_display_number():
    for n in range(91, 400):
        if not os.path.exists(f"/tmp/.X{n}-lock") and \
                not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise RuntimeError("no free X display number")


def ensure_display(rig_dir):
    """Starts the rig's Xvfb unless it runs; returns the DISPLAY value."""
    with _locked(rig_dir):
        state = _read_display(rig_dir)
        if state and _alive(state[1]):
            return f":{state[0]}"
        number = _free_display_number()
        xvfb = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.time() + 20
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if xvfb.poll() is not None or time.time() > deadline:
                raise RuntimeError(f"Xvfb :{number} did not start")
            time.sleep(0.05)
        with open(os.path.join(rig_dir, "display"), "w") as f:
            f.write(f"{number} {xvfb.pid}\n")
        return f":{number}"


def start_screen(depth=24, size=(1024, 768)):
    """Starts an Xvfb screen (`size`, 1024 x 768 unless given, at `depth`
    bits) on a display number Xvfb picks itself; returns the process and
    the DISPLAY value."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             f"{size[0]}x{size[1]}x{depth}", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()  # written once it accepts clients
    if not number:
        xvfb.wait()
        raise RuntimeError(f"Xvfb did not start ({xvfb.returncode})")
    return xvfb, f":{number}"


def _end_screen(pid_file):
    """Ends the Xvfb whose process id the file holds, if it still runs."""
    with contextlib.suppress(OSError, ValueError):
        pid = int(open(pid_file).read())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if b"Xvfb" in f.read() and _alive(pid):
                os.kill(pid, signal.SIGTERM)
        os.unlink(pid_file)


# ---- templates -----------------------------------------------------------

def _wine_env(rig_dir, prefix_dir, arch, display):
    env = _base_env(rig_dir)
    env["WINEPREFIX"] = prefix_dir
    env["WINEARCH"] = arch
    env["DISPLAY"] = display
    return env


def _make_template(rig_dir, arch, display):
    target = os.path.join(rig_dir, "templates", arch)
    work = target + ".new"
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(os.path.join(rig_dir, "home"), exist_ok=True)
    os.makedirs(os.path.dirname(work), exist_ok=True)
    env = _wine_env(rig_dir, work, arch, display)
    boot = subprocess.run(["wineboot", "-i"], env=env, capture_output=True, text=True)
    if boot.returncode != 0:
        raise RuntimeError(f"wineboot -i for {arch} failed ({boot.returncode}):\n{boot.stderr}")
    # Without a window manager every window hide costs two seconds unless
    # Wine leaves the windows unmanaged.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver",
                    "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f"],
                   env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    # A new prefix links Desktop, Documents and friends to the real HOME:
    # make them plain folders so that tests write only into the prefix.
    users = os.path.join(work, "drive_c", "users")
    for user in os.listdir(users):
        for entry in os.scandir(os.path.join(users, user)):
            if entry.is_symlink():
                os.unlink(entry.path)
                os.mkdir(entry.path)
    os.rename(work, target)


def ensure_template(rig_dir, arch):
    """Makes the template prefix for arch once per rig folder."""
    if arch not in ARCHES:
        raise ValueError(f"unknown architecture {arch!r}")
    display = ensure_display(rig_dir)
    with _locked(rig_dir):
        target = os.path.join(rig_dir, "templates", arch)
        if not os.path.isdir(target):
            _make_template(rig_dir, arch, display)
    return target


# ---- prefixes ------------------------------------------------------------

class SmallDriveUnavailable(Exception):
    """A small file system cannot be mounted here (Prefix.small_drive)."""


# The ANSI code page Wine takes for a Unix locale, as Python names it.
ANSI_CODE_PAGES = {"ru_RU.UTF-8": "cp1251", "ja_JP.UTF-8": "cp932"}


class Prefix:
    """A throwaway prefix copied from a template, with its own persistent
    wineserver. Use as a context manager; close() ends every process it
    started and removes the prefix."""

    def __init__(self, arch="win32", version=None, rig_dir=None, name=None,
                 keep=False, locale=None, depth=24, screen_size=(1024, 768)):
        """`locale` (a Unix locale name such as "ja_JP.UTF-8") makes every
        program of the prefix run in that locale, with its ANSI code page;
        the programs' printed output is then read in that code page
        (`text_encoding`). `depth` and `screen_size` are the bits per pixel
        and the size of the prefix's own screen (Wine reports an 8-bit
        screen as a palette display)."""
        self.rig_dir = rig_dir or default_rig_dir()
        self.arch = arch
        self.keep = keep or bool(os.environ.get("PENDREL_KEEP_PREFIX"))
        template = ensure_template(self.rig_dir, arch)
        prefixes = os.path.join(self.rig_dir, "prefixes")
        os.makedirs(prefixes, exist_ok=True)
        self.path = os.path.join(
            prefixes, f"{name or arch}-{os.getpid()}-{uuid.uuid4().hex[:8]}")
        self.screen, self.display = start_screen(depth, screen_size)
        # Beside the prefix, for the teardown should this process be killed.
        self._screen_pid_file = self.path + ".screen"
        with open(self._screen_pid_file, "w") as f:
            f.write(str(self.screen.pid))
        subprocess.run(["cp", "-a", template, self.path], check=True)
        self.env = _wine_env(self.rig_dir, self.path, arch, self.display)
        self.text_encoding = None
        if locale:
            self.env["LC_ALL"] = self.env["LANG"] = locale
            self.text_encoding = ANSI_CODE_PAGES[locale]
        self._started = []
        self.server = None
        self.start_server()
        if version:
            self.set_version(version)

    # -- server lifetime: a cold server start counts as a reboot in Wine, so
    # one server stays up for the prefix's whole life unless a test asks.
    def start_server(self):
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        _wait_for_server(self.path, self.server)
        # Wine's services start with the first program and live as long as
        # the server; start them with no pipe to inherit.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    def stop_server(self):
        """Ends the prefix's wineserver and every Wine process in it."""
        for proc in self._started:
            if proc.poll() is None:
                _kill_group(proc)
        self._started = []
        if self.server is not None:
            subprocess.run(["wineserver", "-k"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                _kill_group(self.server)
                self.server.wait()
            self.server = None

    def restart_server(self):
        """A cold server start: Wine carries out what waits for a reboot."""
        self.stop_server()
        self.start_server()

    def set_version(self, version):
        if version not in VERSIONS:
            raise ValueError(f"unknown Windows version {version!r}")
        self.wine(["winecfg", "-v", version], check=True)

    # -- running things
    def windows_path(self, linux_path):
        """The Z: path under which Wine sees a host path."""
        return "Z:" + os.path.abspath(linux_path).replace("/", "\\")

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    @contextlib.contextmanager
    def small_drive(self, letter, kilobytes):
        """A drive LETTER: of the prefix on a file system of KILOBYTES (a
        size-limited tmpfs, mounted for the block and unmounted after it);
        yields its Linux folder. Mounting needs root: without it the test
        is skipped by the caller catching SmallDriveUnavailable."""
        folder = tempfile.mkdtemp(prefix=f"small-drive-{letter}-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kilobytes}k,mode=0777",
                                  "tmpfs", folder],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if mounted.returncode != 0:
            os.rmdir(folder)
            raise SmallDriveUnavailable(mounted.stdout.strip())
        link = os.path.join(self.path, "dosdevices", letter.lower() + ":")
        try:
            os.symlink(folder, link)
            try:
                yield folder
            finally:
                os.remove(link)
        finally:
            # Wine may still hold the folder open for a moment: a lazy
            # unmount lets go as soon as it does.
            if subprocess.run(["umount", folder], stderr=subprocess.DEVNULL).returncode != 0:
                subprocess.run(["umount", "-l", folder], check=True)
            os.rmdir(folder)

    def wine(self, args, timeout=120, check=False, cwd=None):
        """Runs wine with args and waits for that process only (Wine's own
        services outlive it and keep any pipe open, so output goes through
        files); returns a CompletedProcess with text output."""
        with self.output_file() as out, self.output_file() as err:
            proc = self.start(args, cwd=cwd, stdout=out, stderr=err)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                _kill_group(proc)
                proc.wait()
                raise
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(proc.args, proc.returncode,
                                                 out.read(), err.read())
        if check and result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, proc.args,
                                                result.stdout, result.stderr)
        return result

    def output_file(self):
        """A temporary text file for a program's output, read in the
        prefix's code page."""
        return tempfile.TemporaryFile("w+", encoding=self.text_encoding, errors="replace")

    def start(self, args, cwd=None, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL):
        """Starts wine with args without waiting; the prefix ends it on close."""
        proc = subprocess.Popen(["wine"] + list(args), env=self.env, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=stderr, start_new_session=True)
        self._started.append(proc)
        return proc

    def reg_query(self, key, value=None, view64=False):
        args = ["reg", "query", key]
        if value is not None:
            args += ["/v", value]
        if view64:
            args.append("/reg:64")
        return self.wine(args)

    def close(self):
        self.stop_server()
        if self.screen is not None:
            self.screen.terminate()
            self.screen.wait()
            self.screen = None
            os.unlink(self._screen_pid_file)
        if not self.keep:
            shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _wait_for_server(prefix_dir, server, timeout=30):
    """Waits until the prefix's server listens, so that no Wine call starts
    a second, short-lived server of its own. The server works in its own
    folder and creates "socket" there once it accepts clients."""
    deadline = time.time() + timeout
    while True:
        if server.poll() is not None:
            return  # another server already holds the prefix
        with contextlib.suppress(OSError):
            cwd = os.readlink(f"/proc/{server.pid}/cwd")
            if "server-" in os.path.basename(cwd) and \
                    os.path.exists(os.path.join(cwd, "socket")):
                return
        if time.time() > deadline:
            raise RuntimeError(f"wineserver for {prefix_dir} did not start")
        time.sleep(0.02)


def _kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


# ---- the shared prefix of the GoogleTest programs --------------------------

def _unit_prefix(rig_dir):
    """One prefix (win32) shared by all unit-test programs of a run, with a
    server that outlives single test processes; teardown ends it."""
    template = ensure_template(rig_dir, "win32")
    display = ensure_display(rig_dir)
    path = os.path.join(rig_dir, "prefixes", "unit-win32")
    env = _wine_env(rig_dir, path, "win32", display)
    with _locked(rig_dir):
        if not os.path.isdir(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            subprocess.run(["cp", "-a", template, path + ".new"], check=True)
            os.rename(path + ".new", path)
        pidfile = os.path.join(rig_dir, "unit-server")
        pid = None
        with contextlib.suppress(OSError, ValueError):
            pid = int(open(pidfile).read())
        if pid is None or not _alive(pid):
            server = subprocess.Popen(["wineserver", "-f", "-p"], env=env,
                                      stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            with open(pidfile, "w") as f:
                f.write(str(server.pid))
            _wait_for_server(path, server)
            # Wine's services start with the first program and live as long
            # as the server: start them here, so that they do not inherit
            # (and hold open) a test runner's output pipe.
            subprocess.run(["wine", "cmd", "/c", "exit"], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
    return env


def _run_captured(env, argv):
    """Runs wine with argv; output goes through files (a pipe could be held
    open by a process the program starts) and is passed on afterwards."""
    with tempfile.TemporaryFile("w+b") as out, tempfile.TemporaryFile("w+b") as err:
        code = subprocess.run(["wine"] + argv, env=env, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read()


def run_unit(rig_dir, argv):
    """Runs one GoogleTest program under Wine. Under heavy load Wine now and
    then loses the exit code of a program that ran to its end (the run
    printed "[  PASSED  ]" and then ends with a non-zero code): such a run is
    made once more, and said so, rather than reported as a failing test."""
    env = _unit_prefix(rig_dir)
    code, out, err = _run_captured(env, argv)
    if code != 0 and b"[  PASSED  ]" in out and b"[  FAILED  ]" not in out:
        sys.stderr.write(f"wine-run: exit code {code} after a passing run "
                         f"(stderr: {err.decode(errors='replace').strip()!r}); running it again\n")
        code, out, err = _run_captured(env, argv)
    sys.stdout.buffer.write(out)
    sys.stdout.flush()
    sys.stderr.buffer.write(err)
    if code != 0:
        sys.stderr.write(f"wine-run: exit code {code}\n")
    sys.stderr.flush()
    return code


def teardown(rig_dir):
    """Ends every process the rig started: the unit prefix's wineserver,
    the servers of prefixes left behind, and Xvfb."""
    prefixes = os.path.join(rig_dir, "prefixes")
    if os.path.isdir(prefixes):
        for name in os.listdir(prefixes):
            path = os.path.join(prefixes, name)
            if name.endswith(".screen"):
                _end_screen(path)
                continue
            env = _base_env(rig_dir)
            env["WINEPREFIX"] = path
            subprocess.run(["wineserver", "-k"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pidfile = os.path.join(rig_dir, "unit-server")
    with contextlib.suppress(OSError, ValueError):
        pid = int(open(pidfile).read())
        if _alive(pid):
            os.kill(pid, signal.SIGKILL)
        os.unlink(pidfile)
    state = _read_display(rig_dir)
    if state and _alive(state[1]):
        os.kill(state[1], signal.SIGTERM)
    with contextlib.suppress(OSError):
        os.unlink(os.path.join(rig_dir, "display"))


def main(argv):
    rig_dir = default_rig_dir()
    if len(argv) >= 2 and argv[0] == "--rig-dir":
        rig_dir = argv[1]
        argv = argv[2:]
    if not argv:
        print("usage: winerig.py [--rig-dir DIR] setup|teardown|run PROGRAM ARGS...",
              file=sys.stderr)
        return 2
    command, rest = argv[0], argv[1:]
    if command == "setup":
        for arch in ARCHES:
            ensure_template(rig_dir, arch)
        _unit_prefix(rig_dir)
        return 0
    if command == "teardown":
        teardown(rig_dir)
        return 0
    if command == "run":
        return run_unit(rig_dir, rest)
    print(f"winerig.py: unknown command {command!r}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
