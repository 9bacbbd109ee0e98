#!/usr/bin/python3
"""Writes the linker options that name, up front, every symbol the stub's
code takes from the system's libraries (the C library, libgcc), for the
link-time optimised link of the stub.

The intermediate code's symbol tables leave out calls the compiler treats
as built in (strchr, memcpy, the 64-bit division helpers...), so the
linker first meets them in the code the link-time step hands back. GNU ld
2.40 for PE then crashes when such a symbol comes from a library nothing
had taken it from before (seen with strncat from libmsvcrt.a). Named with
-u, they are taken in with the first reading of the libraries. The names
come from the objects' machine code (the fat objects carry both): what it
leaves undefined and none of the given objects defines, less the imported
Windows functions (__imp_ names), which the symbol tables do list.

    stub-link-symbols.py OUTPUT NM OBJECT_OR_ARCHIVE...
"""

import re
import subprocess
import sys


def main():
    output, nm, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    defined, wanted = set(), set()
    for path in inputs:
        if not path.endswith((".obj", ".o", ".a")):
            continue  # the compiled resource script
        # pe-i386: the machine code's symbol table, not the plugin's reading.
        listing = subprocess.run([nm, "--target=pe-i386", "-g", path], capture_output=True, text=True,
                                 check=True).stdout
        for kind, name in re.findall(r"^\s*(?:[0-9a-f]+\s+)?([A-Za-z])\s+(\S+)$", listing, re.M):
            (wanted if kind == "U" else defined).add(name)
    names = sorted(name for name in wanted - defined if not name.startswith("__imp_"))
    text = "".join(f"-Wl,-u,{name}\n" for name in names)
    try:
        with open(output) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
