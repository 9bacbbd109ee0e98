"""The tools as users install them: the Debian package (cpack) unpacked into
a scratch root and the Windows zip unpacked anywhere each give a
pendrel-pack that finds its stub from its own place and packs the sample
into the bytes the build tree's tool writes; the package passes lintian,
and the manual pages render without a warning and list what --help lists."""

import gzip
import os
import re
import shlex
import shutil
import subprocess
import zipfile

import pytest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Earlier than every file of a checkout: the packages' times are clamped to it.
EPOCH = "1000000000"


def native_dir():
    path = os.environ.get("PENDREL_NATIVE_DIR")
    if not path:
        pytest.skip("PENDREL_NATIVE_DIR is not set: run the end-to-end tests through ctest")
    return path


def user_tool(name):
    """The build tree's tool as users run it (build/bin)."""
    return os.path.join(native_dir(), "bin", name)


def uninstaller_built():
    """The uninstaller program goes beside the stub once the Windows build makes it."""
    return os.path.isfile(os.path.join(os.environ.get("PENDREL_WINDOWS_DIR", ""), "driver", "pendrel-uninstall.exe"))


def run(args, **options):
    return subprocess.run(args, capture_output=True, text=True, **options)


def version():
    return run([user_tool("pendrel-pack"), "--version"], check=True).stdout.split()[1]


def clean_env():
    """The environment without a chosen stub folder, so the tools look from their own place."""
    env = {k: v for k, v in os.environ.items() if k != "PENDREL_STUB_DIR"}
    env["SOURCE_DATE_EPOCH"] = EPOCH
    return env


def build_tree_package(work):
    """The sample packed by the build tree's pendrel-pack onto the stub it finds itself."""
    out = os.path.join(work, "build-tree.exe")
    if not os.path.exists(out):
        sample = os.path.join(SOURCE, "samples", "sample", "package.json")
        built = run([user_tool("pendrel-pack"), "-o", out, sample], env=clean_env())
        assert built.returncode == 0, built.stderr
    with open(out, "rb") as f:
        return f.read()


@pytest.fixture(scope="module")
def deb(work):
    """The Debian package, made by cpack from what the build installs."""
    config = os.path.join(native_dir(), "CPackConfig.cmake")
    out = os.path.join(work, "deb")
    made = run(["cpack", "--config", config, "-B", out])
    assert made.returncode == 0, made.stdout + made.stderr
    path = os.path.join(out, f"pendrel_{version()}_amd64.deb")
    assert os.path.isfile(path), made.stdout
    return path


@pytest.fixture(scope="module")
def deb_root(deb, work):
    root = os.path.join(work, "root")
    run(["dpkg-deb", "-x", deb, root], check=True)
    return root


def copy_sample(source_root, target):
    """The sample copied to a folder of its own, away from any tool."""
    shutil.copytree(os.path.join(source_root, "sample"), target)
    return os.path.join(target, "package.json")


def test_deb_holds_the_user_tools_stub_docs_and_pages(deb, deb_root):
    field = lambda name: run(["dpkg-deb", "-f", deb, name], check=True).stdout.strip()
    assert field("Package") == "pendrel" and field("Version") == version()
    assert field("Architecture") == "amd64"
    # Declared from what the tools link.
    depends = field("Depends")
    for library in ("libc6", "libstdc++6", "zlib1g"):
        assert library in depends, depends
    usr = os.path.join(deb_root, "usr")
    for path in ("bin/pendrel-pack", "bin/pendrel-cab", "share/pendrel/pendrel-stub.exe",
                 "share/man/man1/pendrel-pack.1.gz", "share/man/man1/pendrel-cab.1.gz",
                 "share/doc/pendrel/README.md", "share/doc/pendrel/package-format.md",
                 "share/doc/pendrel/copyright", "share/doc/pendrel/examples/sample/package.json",
                 "share/bash-completion/completions/pendrel-pack"):
        assert os.path.isfile(os.path.join(usr, path)), path
    if uninstaller_built():
        assert os.path.isfile(os.path.join(usr, "share", "pendrel", "pendrel-uninstall.exe"))
    # The optimised tools without the sanitizers, stripped.
    for tool in ("pendrel-pack", "pendrel-cab"):
        with open(os.path.join(usr, "bin", tool), "rb") as f:
            data = f.read()
        assert b"AddressSanitizer" not in data, tool
        assert ".symtab" not in run(["readelf", "-S", os.path.join(usr, "bin", tool)]).stdout, tool
    with gzip.open(os.path.join(usr, "share", "doc", "pendrel", "changelog.gz"), "rt") as f:
        assert f.readline().startswith(f"pendrel ({version()}) "), "packaging/changelog needs an entry"


def test_deb_pack_finds_its_stub_and_writes_the_build_trees_bytes(deb_root, work):
    description = copy_sample(os.path.join(deb_root, "usr", "share", "doc", "pendrel", "examples"),
                              os.path.join(work, "elsewhere"))
    out = os.path.join(work, "from-deb.exe")
    # Run from another folder, by its path, as from the PATH.
    packed = run([os.path.join(deb_root, "usr", "bin", "pendrel-pack"), "-o", out, description],
                 env=clean_env(), cwd=work)
    assert packed.returncode == 0, packed.stderr
    with open(out, "rb") as f:
        assert f.read() == build_tree_package(work)


def test_cmake_install_honours_destdir_and_prefix(work):
    destdir = os.path.join(work, "destdir")
    installed = run(["cmake", "--install", native_dir(), "--prefix", "/opt/pendrel"],
                    env=dict(os.environ, DESTDIR=destdir))
    assert installed.returncode == 0, installed.stdout + installed.stderr
    prefix = os.path.join(destdir, "opt", "pendrel")
    for path in ("bin/pendrel-pack", "share/pendrel/pendrel-stub.exe", "share/man/man1/pendrel-pack.1.gz",
                 "share/doc/pendrel/examples/sample/package.json"):
        assert os.path.isfile(os.path.join(prefix, path)), path
    out = os.path.join(work, "from-prefix.exe")
    sample = os.path.join(SOURCE, "samples", "sample", "package.json")
    packed = run([os.path.join(prefix, "bin", "pendrel-pack"), "-o", out, sample], env=clean_env())
    assert packed.returncode == 0, packed.stderr
    with open(out, "rb") as f:
        assert f.read() == build_tree_package(work)


def test_deb_has_no_lintian_error(deb):
    if shutil.which("lintian") is None:
        pytest.skip("lintian is not installed (scripts/install-deps.sh installs it)")
    checked = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", deb])
    tags = [line for line in checked.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
    print("\n".join(tags))
    assert checked.returncode == 0, checked.stdout + checked.stderr
    assert not [t for t in tags if t.startswith("E: ")], tags


@pytest.mark.parametrize("tool", ["pendrel-pack", "pendrel-cab"])
def test_manual_page_renders_without_warnings_and_lists_every_option(deb_root, tool):
    page = os.path.join(deb_root, "usr", "share", "man", "man1", f"{tool}.1.gz")
    shown = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
    assert shown.returncode == 0 and shown.stderr == "", shown.stderr
    text = re.sub(r".\x08", "", shown.stdout)  # overstrikes, should man not drop them itself
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"):
        assert re.search(rf"^{section}$", text, re.M), section
    # Every option line of --help is an entry of the page.
    help_text = run([user_tool(tool), "--help"], check=True).stdout
    for term in re.findall(r"^  (\S+(?: \S+)*?)(?:  |$)", help_text, re.M):
        assert re.search(rf"^ {{7}}{re.escape(term)}(\s|$)", text, re.M), term


# (tool, the words typed, the completions wanted among those offered); a
# file the tool does not take (notes.txt) is never offered.
COMPLETIONS = [
    ("pendrel-pack", ["--th"], {"--threads"}),
    ("pendrel-pack", ["--list", ""], {"setup.exe", "setup.dat"}),
    ("pendrel-pack", [""], {"package.json"}),
    ("pendrel-cab", ["-"], {"-l", "-t", "-x", "-d", "--help", "--version"}),
    ("pendrel-cab", ["-x", ""], {"data.cab", "setup.exe"}),
]


def test_bash_completion_offers_the_options_of_help_and_the_files_they_take(deb_root, work):
    library = "/usr/share/bash-completion/bash_completion"
    if not os.path.isfile(library):
        pytest.skip("bash-completion is not installed (scripts/install-deps.sh installs it)")
    folder = os.path.join(work, "completion")
    os.makedirs(folder)
    for name in ("package.json", "setup.exe", "setup.dat", "data.cab", "notes.txt"):
        open(os.path.join(folder, name), "w").close()
    completions = os.path.join(deb_root, "usr", "share", "bash-completion", "completions")
    for tool, words, wanted in COMPLETIONS:
        typed = [tool] + words
        line = " ".join(typed)
        q = shlex.quote
        # What bash does on TAB: the words, the cursor, then the function with (command, word, previous word).
        script = (f"source {q(library)}; source {q(os.path.join(completions, tool))}; "
                  f"COMP_WORDS=({' '.join(map(q, typed))}); COMP_CWORD={len(words)}; COMP_LINE={q(line)}; "
                  f"COMP_POINT=${{#COMP_LINE}}; _{tool.replace('-', '_')} {q(tool)} {q(typed[-1])} {q(typed[-2])}; "
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        offered = run(["bash", "-c", script], cwd=folder, env=dict(os.environ, PATH=os.path.dirname(user_tool(tool))
                                                                  + os.pathsep + os.environ["PATH"]))
        assert offered.returncode == 0, offered.stderr
        got = set(offered.stdout.split())
        assert wanted <= got, (line, got)
        assert "notes.txt" not in got, (line, got)


@pytest.fixture(scope="module")
def zip_folder(work):
    """The Windows zip, unpacked into a folder with a space in its name."""
    windows_dir = os.environ.get("PENDREL_WINDOWS_DIR", "")
    if not os.path.isfile(os.path.join(windows_dir, "tools", "pendrel-cab.exe")):
        pytest.skip("the Windows tools are not built")
    archive = os.path.join(work, f"pendrel-{version()}-win32.zip")
    made = run(["cmake", f"-DWINDOWS_DIR={windows_dir}", f"-DSOURCE_DIR={SOURCE}", f"-DVERSION={version()}",
                f"-DOUTPUT={archive}", "-P", os.path.join(SOURCE, "packaging", "windows-zip.cmake")])
    assert made.returncode == 0, made.stdout + made.stderr
    target = os.path.join(work, "Unpacked Tools")
    with zipfile.ZipFile(archive) as z:
        z.extractall(target)
    folder = os.path.join(target, f"pendrel-{version()}-win32")
    for name in ("pendrel-pack.exe", "pendrel-cab.exe", "pendrel-stub.exe", "README.md", "COPYRIGHT.txt",
                 "docs/package-format.md", "examples/sample/package.json"):
        assert os.path.isfile(os.path.join(folder, name)), name
    assert os.path.isfile(os.path.join(folder, "pendrel-uninstall.exe")) == uninstaller_built()
    return folder


def test_zip_pack_finds_its_stub_beside_it_under_wine(module_prefix32, zip_folder, work):
    prefix = module_prefix32
    prefix.env.pop("PENDREL_STUB_DIR", None)
    prefix.env["SOURCE_DATE_EPOCH"] = EPOCH
    description = copy_sample(os.path.join(zip_folder, "examples"), os.path.join(work, "windows-elsewhere"))
    out = os.path.join(work, "from-zip.exe")
    packed = prefix.wine([prefix.windows_path(os.path.join(zip_folder, "pendrel-pack.exe")), "-o",
                          prefix.windows_path(out), prefix.windows_path(description)],
                         timeout=300, cwd=work)
    assert packed.returncode == 0, packed.stdout + packed.stderr
    with open(out, "rb") as f:
        assert f.read() == build_tree_package(work)
    # The zip's pendrel-cab.exe reads the package as the Linux one does,
    # and extracts it into a folder given with a drive letter.
    cab = prefix.windows_path(os.path.join(zip_folder, "pendrel-cab.exe"))
    tested = prefix.wine([cab, "-t", prefix.windows_path(out)])
    linux = run([user_tool("pendrel-cab"), "-t", out])
    assert (tested.returncode, linux.returncode) == (0, 0), tested.stderr
    assert tested.stdout.replace("\r\n", "\n") == linux.stdout
    extracted = os.path.join(work, "extracted")
    listed = prefix.wine([cab, "-x", prefix.windows_path(out), "-d", prefix.windows_path(extracted) + "\\"])
    assert listed.returncode == 0, listed.stderr
    with open(os.path.join(extracted, "data", "table.bin"), "rb") as a, \
            open(os.path.join(SOURCE, "samples", "sample", "payload", "data", "table.bin"), "rb") as b:
        assert a.read() == b.read()


def test_windows_build_pack_finds_the_stub_of_its_build_tree(module_prefix32, work):
    windows_dir = os.environ.get("PENDREL_WINDOWS_DIR", "")
    pack_exe = os.path.join(windows_dir, "builder", "pendrel-pack.exe")
    if not os.path.isfile(pack_exe):
        pytest.skip("pendrel-pack.exe not built")
    prefix = module_prefix32
    prefix.env.pop("PENDREL_STUB_DIR", None)
    prefix.env["SOURCE_DATE_EPOCH"] = EPOCH
    out = os.path.join(work, "from-windows-build.exe")
    sample = os.path.join(SOURCE, "samples", "sample", "package.json")
    packed = prefix.wine([prefix.windows_path(pack_exe), "-o", prefix.windows_path(out), prefix.windows_path(sample)],
                         timeout=300, cwd=work)
    assert packed.returncode == 0, packed.stdout + packed.stderr
    with open(out, "rb") as f:
        assert f.read() == build_tree_package(work)
