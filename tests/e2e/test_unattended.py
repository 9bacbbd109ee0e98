"""Unattended installs and per-user packages under Wine, as an administrator
and a user without administrator rights would meet them: the quiet switch
on the sample wizard package with a folder on the command line (no window
at all, each page's default in the log), a quiet run that needs a restart
under /NORESTART and one that restarts without it, switches in either
case, the list of switches for /? and a wrong switch, a folder that holds
"-s ", /FORCEDIR over a previous installation, the quiet ends of a 64-bit
package and of damaged setup data, and a per-user package's folders, keys
listing and uninstall. One prefix for the module; the exit codes are read inside it
(Wine hands Linux only their low 8 bits)."""

import contextlib
import os
import re
import subprocess
import tempfile

import pytest

import packages
from robot import run_with_robot
from test_install import OLD, Packager, c_path, read, row, wait_until_held
from test_run_end import assert_in_order, log_lines
from test_uninstall import wait_for_self_removal

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..")
WIZARD_SAMPLE = os.path.join(SOURCE, "samples", "wizard", "package.json")
# The robot watches this long for any window of the quiet run: a wizard or a
# message box would be up well within it, and would wait there for a click.
NO_WINDOW_MS = 6000


@pytest.fixture(scope="module")
def p32(module_prefix32):
    return module_prefix32


@pytest.fixture(scope="module")
def package(pendrel_pack, stub, work):
    """package(files, settings, lists, strings=None, extra=None) -> the packed stub."""
    packager = Packager(pendrel_pack, stub, work)
    return lambda files, settings, lists, strings=None, extra=None: packager(files, settings, lists, strings, on=stub,
                                                                             extra=extra)


@pytest.fixture(scope="module")
def exit_code_exe(built_host):
    return built_host("exit_code.exe")


def quiet_run(prefix, robot_exe, exit_code_exe, exe, *args, timeout=120):
    """Runs the package through the exit-code host while the robot watches
    for windows; returns (exit code, robot run). No window may appear. The
    arguments are written into the command line as they stand, as an
    administrator types them at a prompt (a batch file run by cmd, since
    Wine would quote and escape them)."""
    batch = prefix.drive_c("quiet-run.bat")
    with open(batch, "w", encoding="cp1252", newline="\r\n") as f:
        f.write("@" + " ".join([prefix.windows_path(exit_code_exe), prefix.windows_path(exe)] + list(args)) + "\n")
    r = run_with_robot(prefix, robot_exe, ["cmd", "/c", "C:\\quiet-run.bat"],
                       f'expect-no-window "*" {NO_WINDOW_MS}', timeout=timeout)
    r.check()
    m = re.search(r"exit_code=(\d+)", r.program_out)
    assert m, r.report()
    return int(m.group(1)), r


def plain(package, folder, **settings):
    """A package without pages that would ask about an existing file."""
    return package({"app.txt": "app"}, dict({"destination_folder": folder}, **settings),
                   {"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")]})


def test_quiet_wizard_sample_installs_into_the_command_lines_folder(p32, pendrel_pack, stub, work, robot_exe,
                                                                    exit_code_exe):
    exe = packages.pack(pendrel_pack, WIZARD_SAMPLE, stub, os.path.join(work, "wizard-sample"))
    folder = "C:\\Quiet Notes"
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/S", "-log", "C:\\quiet-wizard.log",
                        "/D=" + folder)
    assert code == 0
    assert read(p32, folder + "\\notes.txt") is not None
    assert read(p32, folder + "\\docs\\getting-started.txt") is not None
    lines = log_lines(p32, "C:\\quiet-wizard.log")
    assert_in_order(lines, [
        re.compile(r"quiet=1 no_restart=0 folder=C:\\Quiet Notes.*"),
        "page 0 (type 0): no choice",
        "page 1 (type 1): license accepted (by the administrator)",
        "page 2 (type 3): install folder C:\\Quiet Notes",
        re.compile(r"page 3 \(type 4\): backup: no"),
        "page 4 (type 5): desktop icon: yes",
        "page 5 (type 6): no choice",
        "page 6 (type 7): install",
        # The folder the files go to, as the install begins.
        "step install files: start", "install folder C:\\Quiet Notes", "step install files: done",
        "page 7 (type 10): no choice",
    ])
    assert lines[-1] == "exit code 0"
    # The desktop icon page's default (yes) made the shortcut.
    assert any(re.match(r"shortcut Pendrel Notes \(.*\\Desktop\\.*\) -> .*: made", line) for line in lines), lines


@contextlib.contextmanager
def package_over_a_held_file(prefix, package, hosts_dir, work, folder):
    """A package whose one file replaces an older copy held open without
    sharing by another program, for as long as the block runs; yields the
    package and the holding process."""
    os.makedirs(c_path(prefix, folder), exist_ok=True)
    with open(c_path(prefix, folder + "\\locked.dll"), "wb") as f:
        f.write(b"old")
    os.utime(c_path(prefix, folder + "\\locked.dll"), (OLD, OLD))
    release = os.path.join(work, "release-" + folder.rsplit("\\", 1)[-1])
    out = tempfile.TemporaryFile("w+")
    holder = prefix.start([os.path.join(hosts_dir, "hold_file.exe"), folder + "\\locked.dll",
                           prefix.windows_path(release)], stdout=out)
    try:
        wait_until_held(out)
        exe = package({"locked.dll": "new"}, {"destination_folder": folder, "replace_mode": 0},
                      {"file_list": [row("\\locked.dll", "<InstallFolder>\\locked.dll")]})
        yield exe, holder
    finally:
        with open(release, "w"):
            pass
        holder.wait(timeout=30)
        out.close()


def test_quiet_run_that_needs_a_restart_ends_with_3010_and_does_not_restart(p32, package, robot_exe,
                                                                           exit_code_exe, hosts_dir, work):
    folder = "C:\\quiet-restart"
    with package_over_a_held_file(p32, package, hosts_dir, work, folder) as (exe, holder):
        code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/quiet", "/norestart", "-log",
                            "C:\\quiet-restart.log")
        assert code == 3010
        # No restart: the program that holds the file is still running.
        assert holder.poll() is None
    lines = log_lines(p32, "C:\\quiet-restart.log")
    assert_in_order(lines, ["  deferred to the restart (in use)", "restart: not started (/NORESTART)"])
    assert lines[-1] == "exit code 3010"
    assert read(p32, folder + "\\locked.dll") == b"old"


@pytest.mark.parametrize("switches", [["/VERYSILENT", "/SUPPRESSMSGBOXES", "/dir=C:\\quiet-case"],
                                      ["/s", "/D=C:\\quiet-case"],
                                      ["/Q", "/Dir=\"C:\\quiet-case\""]],
                         ids=["inno", "nsis-lower", "mixed-quoted"])
def test_switches_in_either_case(p32, package, robot_exe, exit_code_exe, switches):
    exe = plain(package, "C:\\quiet-default")
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, *switches)
    assert code == 0
    assert read(p32, "C:\\quiet-case\\app.txt") == b"app"
    assert read(p32, "C:\\quiet-default\\app.txt") is None
    os.remove(c_path(p32, "C:\\quiet-case\\app.txt"))


def test_a_folder_that_holds_dash_s_installs_normally(p32, package, robot_exe, exit_code_exe):
    exe = plain(package, "C:\\quiet-default")
    for folder, switch in (("C:\\My -s Tools", "/D=C:\\My -s Tools"),
                           ("C:\\Quoted -s Tools", '/DIR="C:\\Quoted -s Tools"')):
        code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/S", switch)
        assert code == 0, switch
        assert read(p32, folder + "\\app.txt") == b"app", switch


@pytest.mark.parametrize("arguments,code,first", [(["/?"], 0, "Switches of this setup program"),
                                                  (["/S", "/bogus"], None, "Unknown switch: /bogus"),
                                                  (["/S", "/?"], None, "Switches of this setup program"),
                                                  (["/x"], 1639, "Unknown switch: /x")],
                         ids=["help", "wrong-quiet", "help-quiet", "wrong"])
def test_help_and_a_wrong_switch_show_the_list(p32, package, robot_exe, exit_code_exe, arguments, code, first):
    exe = plain(package, "C:\\quiet-help")
    if code is None:
        # Quiet: the list is printed (and a wrong switch logged), no box
        # waits for a click.
        got, r = quiet_run(p32, robot_exe, exit_code_exe, exe, *arguments)
        assert got == (1639 if "/bogus" in arguments else 0), r.report()
        assert first in r.program_out and "/NORESTART" in r.program_out, r.report()
    else:
        r = run_with_robot(p32, robot_exe, [exe] + arguments, f"""
            wait-window "Setup" 30000
            expect-buttons "OK"
            read-text 65535
            press "OK"
            exit-code {code} 30000
        """)
        r.check()
        assert first in r.robot_out and "/NORESTART" in r.robot_out, r.report()
        # Printed where the output goes, too.
        assert first in r.program_out and "/NORESTART" in r.program_out, r.report()
    assert read(p32, "C:\\quiet-help\\app.txt") is None


def test_quiet_stops_before_the_install_are_logged_failures(p32, package, pendrel_pack, stub, work, robot_exe,
                                                           exit_code_exe):
    refused = packages.pack(pendrel_pack, {"settings": {"page_count": 0, "is_64bit_package": 1},
                                           "messages": {"needs_64bit_windows": {"title": "Q17 64-bit",
                                                                                "text": "Only for 64-bit Windows."}}},
                            stub, os.path.join(work, "refused-64"))
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, refused, "/S", "-log", "C:\\quiet-64.log")
    assert code == 1603
    lines = log_lines(p32, "C:\\quiet-64.log")
    assert "message 17 not shown (quiet): \"Q17 64-bit\" \"Only for 64-bit Windows.\" " in lines, lines
    assert lines[-1] == "exit code 1603"
    damaged = packages.pack(pendrel_pack, {"settings": {"page_count": 0}}, stub, os.path.join(work, "damaged"),
                            raw_setup_data=b"")
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, damaged, "/S", "-log", "C:\\quiet-damaged.log")
    assert code == 1603
    lines = log_lines(p32, "C:\\quiet-damaged.log")
    assert "internal error 101 not shown (quiet)" in lines, lines
    assert lines[-1] == "exit code 1603"
    for left in ("pdsetup.dat",):
        path = os.path.join(p32.drive_c("windows", "temp"), left)
        if os.path.exists(path):
            os.unlink(path)


def test_per_user_package_installs_into_the_users_folders_and_hkcu(p32, package, pendrel_pack, robot_exe,
                                                                  exit_code_exe):
    exe = package({"tool.txt": "tool"}, {"per_user_install": 1},
                  {"file_list": [row("\\tool.txt", "<InstallFolder>\\tool.txt")],
                   "registry": [{"key": "HKCU\\Software\\PendrelPerUser", "name": "Folder",
                                 "data": "<InstallFolder>"}],
                   "desktop_shortcuts": [{"target": "<InstallFolder>\\tool.txt", "name": "Per User Tool"}]},
                  strings={"product_name": "Per User Tool"}, extra={"uninstaller": {}})
    listing = subprocess.run([pendrel_pack, "--list", exe], capture_output=True, text=True, check=True).stdout
    assert "kind: per-user package, manifest execution level asInvoker" in listing, listing
    uninstaller_line = next(line for line in listing.splitlines() if line.startswith("uninstaller: "))
    assert "pendrel-uninstall.exe" in uninstaller_line and "level asInvoker" in uninstaller_line, uninstaller_line
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/S", "-log", "C:\\per-user.log")
    assert code == 0
    lines = log_lines(p32, "C:\\per-user.log")
    folder = next(line[len("install folder "):] for line in lines if line.startswith("install folder "))
    # The user's own programs folder: below the profile, never Program Files.
    assert re.fullmatch(r"C:\\users\\[^\\]+\\.*\\Programs\\Per User Tool", folder, re.IGNORECASE), folder
    assert read(p32, folder + "\\tool.txt") == b"tool"
    query = p32.reg_query("HKCU\\Software\\PendrelPerUser", "Folder")
    assert query.returncode == 0 and folder.lower() in query.stdout.lower(), query.stdout
    assert p32.reg_query("HKLM\\Software\\PendrelPerUser").returncode != 0
    link = next(m.group(1) for m in (re.match(r"shortcut Per User Tool \((C:\\users\\[^\\]+\\Desktop\\"
                                                r"Per User Tool\.lnk)\)", line, re.IGNORECASE) for line in lines) if m)
    assert os.path.isfile(c_path(p32, link)), link

    # Its entry is the user's; its uninstaller, started from the entry's
    # QuietUninstallString, removes the install without elevation.
    entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Per User Tool"
    assert p32.reg_query("HKLM\\" + entry).returncode != 0
    quiet = p32.reg_query("HKCU\\" + entry, "QuietUninstallString").stdout
    m = re.search(r'REG_SZ\s+"([^"]+)" /S\s*$', quiet, re.MULTILINE)
    assert m and m.group(1).lower().startswith(folder.lower() + "\\"), quiet
    uninstall_log = "C:\\per-user-uninstall.log"
    result = p32.wine([m.group(1), "/S", "-log", uninstall_log], timeout=180)
    with open(c_path(p32, uninstall_log), encoding="latin-1") as f:
        text = f.read()
    assert result.returncode == 0, (result, text)
    wait_for_self_removal(p32, text)
    assert not os.path.exists(c_path(p32, folder)), text
    assert not os.path.exists(c_path(p32, link)), text
    assert p32.reg_query("HKCU\\Software\\PendrelPerUser", "Folder").returncode != 0, text
    assert p32.reg_query("HKCU\\" + entry).returncode != 0, text


def test_command_lines_folder_beats_a_previous_installation_only_with_forcedir(p32, pendrel_pack, stub, work,
                                                                             robot_exe, exit_code_exe):
    key = "HKEY_LOCAL_MACHINE\\Software\\PendrelQuietPrevious"
    p32.wine(["reg", "add", key, "/v", "Folder", "/d", "C:\\quiet-previous", "/f"], check=True)
    os.makedirs(c_path(p32, "C:\\quiet-previous"), exist_ok=True)
    payload = os.path.join(work, "previous-payload")
    os.makedirs(payload, exist_ok=True)
    with open(os.path.join(payload, "app.txt"), "w") as f:
        f.write("app")
    exe = packages.pack(pendrel_pack, {
        "settings": {"page_count": 0, "destination_folder": "C:\\quiet-fresh", "use_previous_folder": 1},
        "strings": {"product_name": "Quiet Previous", "previous_install_search": f"0;{key};Folder;0|"},
        "lists": {"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")]},
        "payload": {"folder": payload},
    }, stub, os.path.join(work, "previous"))
    # An update goes where the product is...
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/S", "/D=C:\\quiet-asked")
    assert code == 0
    assert read(p32, "C:\\quiet-previous\\app.txt") == b"app"
    assert read(p32, "C:\\quiet-asked\\app.txt") is None
    # ... unless the administrator says otherwise.
    code, _ = quiet_run(p32, robot_exe, exit_code_exe, exe, "/S", "/FORCEDIR", "/D=C:\\quiet-asked")
    assert code == 0
    assert read(p32, "C:\\quiet-asked\\app.txt") == b"app"
    assert read(p32, "C:\\quiet-fresh\\app.txt") is None


# Last in the module: it restarts the module's prefix.
def test_quiet_run_without_norestart_restarts_and_says_so(p32, package, robot_exe, exit_code_exe, hosts_dir, work):
    folder = "C:\\quiet-restart-now"
    with package_over_a_held_file(p32, package, hosts_dir, work, folder) as (exe, _):
        r = run_with_robot(p32, robot_exe, [exit_code_exe, exe, "/S", "-log", "C:\\quiet-restart-now.log"],
                           f'expect-no-window "*" {NO_WINDOW_MS}', timeout=120)
        r.check()
    lines = log_lines(p32, "C:\\quiet-restart-now.log")
    assert_in_order(lines, ["  deferred to the restart (in use)", "step restart: started"])
    # Wine may end the program (it has a hidden window) before its last line.
    if lines[-1].startswith("exit code"):
        assert lines[-1] == "exit code 1641"
