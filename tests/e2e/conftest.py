"""Shared fixtures of the end-to-end tests: Wine prefixes from the rig and
the paths of the built programs."""

import os
import shutil
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "wine"))
import packages  # noqa: E402
import winerig  # noqa: E402


@pytest.fixture(scope="module")
def work(request):
    """A scratch folder for the module's packages, removed after it."""
    path = tempfile.mkdtemp(prefix=request.module.__name__ + "-")
    yield path
    shutil.rmtree(path, ignore_errors=True)


def _built(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set: run the end-to-end tests through ctest")
    return path


def _built_file(path, what):
    assert os.path.isfile(path), f"{what} not built: {path}"
    return path


@pytest.fixture(scope="session")
def stub():
    """The stub executable of the Windows build."""
    return _built_file(_built("PENDREL_STUB"), "stub")


@pytest.fixture(scope="session")
def robot_exe():
    """The robot of the Windows build (tests/robot)."""
    return _built_file(_built("PENDREL_ROBOT"), "robot")


@pytest.fixture(scope="session")
def message_host():
    """The message test host of the Windows build (tests/hosts)."""
    return _built_file(_built("PENDREL_MESSAGE_HOST"), "message host")


@pytest.fixture(scope="module")
def module_prefix32():
    """One 32-bit prefix for all tests of a module, for tests that leave
    nothing behind in it (a prefix costs more than most such tests)."""
    with winerig.Prefix("win32") as p:
        yield p


@pytest.fixture(params=winerig.ARCHES)
def prefix(request):
    """A fresh prefix of each architecture (the test runs once per prefix)."""
    with winerig.Prefix(request.param, name=request.node.name[:40]) as p:
        yield p


@pytest.fixture
def prefix32():
    with winerig.Prefix("win32") as p:
        yield p


@pytest.fixture
def prefix64():
    with winerig.Prefix("win64") as p:
        yield p


@pytest.fixture(scope="session")
def hosts_dir():
    """The Windows build's test hosts (tests/hosts)."""
    path = os.path.join(_built("PENDREL_WINDOWS_DIR"), "tests", "hosts")
    assert os.path.isdir(path), f"test hosts not built: {path}"
    return path


@pytest.fixture(scope="session")
def pendrel_pack():
    """The package builder of the native build."""
    return _built_file(packages.pendrel_pack(_built("PENDREL_NATIVE_DIR")), "pendrel-pack")


@pytest.fixture(scope="session")
def built_host(hosts_dir):
    """built_host(name): the path of the test host `name` of tests/hosts."""
    return lambda name: _built_file(os.path.join(hosts_dir, name), name)


@pytest.fixture(scope="session")
def loader_host(built_host):
    """The setup data loader's test host (tests/hosts/loader_host.cpp)."""
    return built_host("loader_host.exe")
