"""How a package's bytes lie: pendrel-pack writes the package's resources in
the place of the stub's, so that a package with a one-byte payload is the
stub and what the package adds, with every resource held once and no
section left unreferenced. Such a package installs, and so does the same
package signed with osslsigncode (whose own check of the signature
passes)."""

import json
import os
import re
import shutil
import struct
import subprocess

import pytest

import packages

DESCRIPTION = {
    "settings": {"destination_folder": "C:\\Layout Tiny", "payload_source": "resources", "silent_install": 1,
                 "background_mode": 2},
    "strings": {"product_name": "Layout Tiny"},
    "lists": {"file_list": {"destination": "<InstallFolder>", "files": {"a.txt": {}}}},
    "payload": {"folder": "payload"},
}
PAGE = 4096


@pytest.fixture(scope="module")
def tiny(pendrel_pack, stub, work):
    folder = os.path.join(work, "tiny")
    os.makedirs(os.path.join(folder, "payload"))
    with open(os.path.join(folder, "payload", "a.txt"), "wb") as f:
        f.write(b"x")
    description = os.path.join(folder, "package.json")
    with open(description, "w") as f:
        json.dump(DESCRIPTION, f)
    return packages.pack(pendrel_pack, description, stub, folder)


def pe_layout(path):
    """The file's bytes, its sections (name, virtual size, address, size and
    offset in the file) and its data directories (address, size)."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(16)]
    sections = []
    for i in range(count):
        h = optional + optional_size + 40 * i
        name = data[h:h + 8].rstrip(b"\0").decode()
        sections.append((name,) + struct.unpack_from("<IIII", data, h + 8))
    return data, sections, directories


def resource_lines(exe):
    """wrestool's list of the file's resources, without their offsets."""
    out = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True, check=True).stdout
    return [re.sub(r" \[.*\]$", "", line) for line in out.splitlines() if line.strip()]


def listing_split(pendrel_pack, exe):
    out = subprocess.run([pendrel_pack, "--list", exe], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^bytes: (\d+) = stub code (\d+) \+ resources (\d+) \+ setup data (\d+) \+ payload (\d+)$",
                  out, re.M)
    assert m, out
    return [int(v) for v in m.groups()]


def test_a_one_byte_package_is_the_stub_and_what_the_package_adds(tiny, stub, pendrel_pack):
    total, code, resources, setup, payload = listing_split(pendrel_pack, tiny)
    size, stub_size = os.path.getsize(tiny), os.path.getsize(stub)
    assert total == size and code + resources + setup + payload == size
    # The setup data and the payload cabinet, within a page of alignment.
    assert stub_size <= size <= stub_size + setup + payload + PAGE, (stub_size, size, setup, payload)
    assert size - stub_size <= 8 * 1024

    data, sections, directories = pe_layout(tiny)
    _, stub_sections, _ = pe_layout(stub)
    assert [s[0] for s in sections] == [s[0] for s in stub_sections]
    named = [s for s in sections if s[0] == ".rsrc"]
    assert len(named) == 1, sections
    resource_rva = directories[2][0]
    assert named[0][2] == resource_rva and named[0][4] % PAGE == 0
    # Every byte of the file is a header or a section's, apart from the
    # alignment before the resources' page.
    first = min(s[4] for s in sections if s[3])
    held = first + sum(s[3] for s in sections)
    assert size - held < PAGE, (size, held)
    # The relocation table is where its directory entry says, as the stub's.
    relocations = [s for s in sections if s[0] == ".reloc"][0]
    assert relocations[2] <= directories[5][0] < relocations[2] + relocations[1]

    # wrestool lists each resource once: the stub's (its version replaced by
    # the package's) and the package's own.
    listed = resource_lines(tiny)
    assert len(listed) == len(set(listed)), listed
    stub_listed = resource_lines(stub)
    assert set(stub_listed) <= set(listed)
    assert sorted(set(listed) - set(stub_listed)) == ["--type='IDR_CAB1' --name=10000 --language=0",
                                                      "--type='IDR_EXEDATA' --name=10000 --language=0"]


def test_the_package_installs_unsigned_and_signed(tiny, module_prefix32, work):
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        pytest.skip("osslsigncode or openssl is not installed")
    folder = os.path.dirname(tiny)
    key, cert, signed = (os.path.join(folder, n) for n in ("key.pem", "cert.pem", "signed.exe"))
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Pendrel Test",
                    "-days", "2", "-keyout", key, "-out", cert], check=True, capture_output=True)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Layout Tiny",
                    "-in", tiny, "-out", signed], check=True, capture_output=True)
    verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                              capture_output=True, text=True)
    assert verified.returncode == 0 and "Signature verification: ok" in verified.stdout, verified.stdout

    for exe, target in ((tiny, "C:\\Layout Tiny"), (signed, "C:\\Layout Signed")):
        result = module_prefix32.wine([module_prefix32.windows_path(exe), "/S", "/D=" + target], timeout=120)
        assert result.returncode == 0, (exe, result.stderr)
        with open(module_prefix32.drive_c(target[3:], "a.txt"), "rb") as f:
            assert f.read() == b"x"
