"""A running copy of the product, found by the previous-installation search
and closed before the install: a program that closes on WM_CLOSE, one that
ignores it, one without windows, with close_running_program 1 and 2, in the
32-bit prefix and (a 64-bit program seen from the 32-bit stub) in the 64-bit
one. Each case reports how long setup took; the package's files then go
into the program's folder."""

import os
import shutil
import time

import pytest

import packages
import winerig


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    with winerig.Prefix(request.param, name=f"running-{request.param}") as p:
        yield p


@pytest.fixture(scope="session")
def product_programs(built_host):
    programs = {"win32": built_host("product_program.exe")}
    win64_dir = os.environ.get("PENDREL_WINDOWS64_DIR")
    if win64_dir:
        programs["win64"] = os.path.join(win64_dir, "product_program64.exe")
    return programs


def start_product(px, program, folder, mode):
    """Copies the program to FOLDER\\acme.exe (a C: folder) and starts it;
    returns the process once it is set up."""
    target = px.drive_c(*folder[3:].split("\\"))
    os.makedirs(target, exist_ok=True)
    shutil.copy(program, os.path.join(target, "acme.exe"))
    ready = os.path.join(target, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    proc = px.start([folder + "\\acme.exe", mode, folder + "\\ready"])
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        assert proc.poll() is None, f"product program ended early: {proc.returncode}"
        assert time.monotonic() < deadline, "product program did not start"
        time.sleep(0.05)
    time.sleep(0.3)  # its window is on screen
    return proc


def description(payload, close, settings=None, strings=None):
    return {
        "settings": {"destination_folder": "C:\\Fresh", "background_mode": 2, "use_previous_folder": 1,
                     "close_running_program": close, **(settings or {})},
        "strings": {"product_name": "Acme", "previous_install_search": "5;ACME.EXE|", **(strings or {})},
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}]},
        "payload": {"folder": str(payload)},
    }


@pytest.fixture(scope="module")
def payload(tmp_path_factory):
    folder = tmp_path_factory.mktemp("payload")
    (folder / "app.txt").write_text("new app\n")
    return folder


# program's mode, close_running_program, how it ends (its exit code: 7 when it
# closed itself, 0 when it was ended), the most and least seconds setup may take
CASES = [
    ("closes", 1, 7, 0, 20),
    ("ignores", 1, 0, 29, 60),    # one 30-second wait, then ended
    ("windowless", 1, 0, 0, 20),  # nothing to close: ended at once
    ("closes", 2, 0, 0, 20),      # ended at once, windows or not
]


@pytest.mark.parametrize("case", CASES, ids=[f"{c[0]}-{c[1]}" for c in CASES])
def test_running_program_is_ended_and_install_goes_on(px, product_programs, payload, pendrel_pack, stub,
                                                      tmp_path, case):
    mode, close, exit_code, least, most = case
    if px.arch not in product_programs:
        pytest.skip("the 64-bit test programs are not built")
    folder = f"C:\\Acme Running {mode} {close}"
    product = start_product(px, product_programs[px.arch], folder, mode)
    try:
        exe = packages.pack(pendrel_pack, description(payload, close), stub, str(tmp_path))
        started = time.monotonic()
        result = px.wine([px.windows_path(exe)], timeout=120)
        took = time.monotonic() - started
        print(f"{px.arch} {mode} close_running_program={close}: setup took {took:.1f} s")
        assert result.returncode == 1, result.stderr
        product.wait(timeout=10)
    finally:
        if product.poll() is None:
            product.kill()  # not ended: the next case must not find it
    assert product.returncode == exit_code
    assert least <= took <= most
    assert os.path.isfile(px.drive_c(*folder[3:].split("\\"), "app.txt"))


def test_running_program_stop_condition(px, product_programs, payload, pendrel_pack, stub, robot_exe, tmp_path):
    """previous_install_cancel_condition 2 stops setup while the program runs."""
    from robot import run_with_robot
    if px.arch not in product_programs:
        pytest.skip("the 64-bit test programs are not built")
    folder = "C:\\Acme Stop Running"
    product = start_product(px, product_programs[px.arch], folder, "closes")
    try:
        settings = {"previous_install_check": 1, "previous_install_cancel_condition": 2}
        strings = {"previous_install_cancel_message": "Acme Setup|Please close Acme first."}
        exe = packages.pack(pendrel_pack, description(payload, 1, settings, strings), stub, str(tmp_path))
        run = run_with_robot(px, robot_exe, [px.windows_path(exe)], """
            wait-window "Acme Setup" 30000
            expect-text 65535 "Please close Acme first."
            press OK
            """, timeout=60)
        run.check()
        assert run.program_rc == 0
        assert product.poll() is None  # left alone
        assert not os.path.exists(px.drive_c("Acme Stop Running", "app.txt"))
    finally:
        product.kill()


def test_tool_help_list_and_plain_termination_before_windows_2000(px, product_programs, payload, pendrel_pack,
                                                                  stub, tmp_path):
    """Windows 98 has no process-status library: the program is found in the
    tool-help list and terminated directly."""
    if px.arch != "win32":
        pytest.skip("Windows 98 is a 32-bit system")
    product = start_product(px, product_programs["win32"], "C:\\Acme Old System", "closes")
    px.set_version("win98")
    try:
        exe = packages.pack(pendrel_pack, description(payload, 2), stub, str(tmp_path))
        result = px.wine([px.windows_path(exe)], timeout=120)
        assert result.returncode == 1, result.stderr
        product.wait(timeout=10)
        assert product.returncode == 0  # ended, not closed
    finally:
        px.set_version("win7")
        if product.poll() is None:
            product.kill()


def test_program_that_closes_does_not_stop_setup(px, product_programs, payload, pendrel_pack, stub, tmp_path):
    """stop_if_not_closed stops setup only when the close attempt fails."""
    if px.arch not in product_programs:
        pytest.skip("the 64-bit test programs are not built")
    folder = "C:\\Acme Closes Anyway"
    product = start_product(px, product_programs[px.arch], folder, "closes")
    try:
        strings = {"running_program_cancel_message": "Acme Setup|Acme is still running."}
        exe = packages.pack(pendrel_pack, description(payload, 1, {"stop_if_not_closed": 1}, strings), stub,
                            str(tmp_path))
        assert px.wine([px.windows_path(exe)], timeout=120).returncode == 1
        product.wait(timeout=10)
        assert product.returncode == 7
        assert os.path.isfile(px.drive_c("Acme Closes Anyway", "app.txt"))
    finally:
        if product.poll() is None:
            product.kill()
