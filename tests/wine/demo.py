"""Runs the built stub in a throwaway Wine prefix and tells what happened."""

import argparse
import os
import shutil
import sys
import tempfile

import winerig


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    rig = os.path.join(build, "wine")
    stub = os.path.join(build, "windows", "driver", "pendrel-stub.exe")
    try:
        with tempfile.TemporaryDirectory() as work, winerig.Prefix("win32", rig_dir=rig) as prefix:
            exe = os.path.join(work, "setup.exe")
            shutil.copy(stub, exe)
            print(f"Starting {os.path.basename(exe)} ({os.path.getsize(exe)} bytes) "
                  f"in a fresh 32-bit Wine prefix ...")
            result = prefix.wine([prefix.windows_path(exe)], timeout=120)
            print(f"The stub ended with exit code {result.returncode}.")
            print("It carries no setup data yet, so it ends at once.")
    finally:
        winerig.teardown(rig)
    return 0


if __name__ == "__main__":
    sys.exit(main())
