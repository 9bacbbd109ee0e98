"""Builds setup packages with pendrel-pack for the tests and the demo."""

import json
import os
import subprocess


def pendrel_pack(native_dir):
    """The builder of the native build."""
    return os.path.join(native_dir, "builder", "pendrel-pack")


def pack(pack_exe, description, stub, out_dir, name="setup", raw_setup_data=None,
         setup_data=None, options=()):
    """Writes `description` (a dict, or the path of a JSON file) and packs it
    onto `stub`; returns the path of the setup program. raw_setup_data
    (bytes) replaces the setup data file that the description gives;
    setup_data (a path) also receives the bare setup data file; options are
    more command-line options (["--threads", "3"])."""
    os.makedirs(out_dir, exist_ok=True)
    if isinstance(description, dict):
        path = os.path.join(out_dir, name + ".json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(description, f, ensure_ascii=False, indent=1)
    else:
        path = description
    exe = os.path.join(out_dir, name + ".exe")
    args = [pack_exe, "--stub", stub, "-o", exe]
    if raw_setup_data is not None:
        raw = os.path.join(out_dir, name + ".raw.dat")
        with open(raw, "wb") as f:
            f.write(raw_setup_data)
        args += ["--raw-setup-data", raw]
    if setup_data is not None:
        args += ["--setup-data", setup_data]
    subprocess.run(args + list(options) + [path], check=True, capture_output=True, text=True)
    return exe


def setup_data_of(pack_exe, description, out_dir, name="data"):
    """The bare setup data file of a description, as bytes."""
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(description, f, ensure_ascii=False)
    out = os.path.join(out_dir, name + ".dat")
    subprocess.run([pack_exe, "--setup-data", out, path], check=True, capture_output=True,
                   text=True)
    with open(out, "rb") as f:
        return f.read()
