#!/usr/bin/env python3
"""Reads the resource directory of a Windows PE executable and checks what
the installer's exe must carry: exactly one manifest (requesting
administrator rights) and the application icon.

Usage: check_resources.py PROGRAM.exe   (exit status 1 on a failed check)
"""

import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(count):
        name, vsize, vaddr, rsize, raddr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        yield name.rstrip(b"\0"), vaddr, vsize, raddr


def resources(data):
    """(type, name, language, bytes) of every resource."""
    for name, vaddr, _, raddr in sections(data):
        if name == b".rsrc":
            break
    else:
        return []

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, raddr + offset + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", data, raddr + offset + 16 + 8 * i)
            if key & 0x80000000:
                at = raddr + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                key = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield key, target

    found = []
    for type_id, names in entries(0):
        for name, languages in entries(names & 0x7FFFFFFF):
            for language, leaf in entries(languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, raddr + leaf)
                start = raddr + rva - vaddr
                found.append((type_id, name, language, data[start:start + size]))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as program:
        data = program.read()
    found = resources(data)
    manifests = [r for r in found if r[0] == RT_MANIFEST]
    groups = [r for r in found if r[0] == RT_GROUP_ICON]
    failures = []
    if len(manifests) != 1:
        failures.append(f"{len(manifests)} manifests, expected exactly one")
    else:
        manifest = manifests[0][3].decode("utf-8")
        for needed in ('level="requireAdministrator"', 'uiAccess="false"', ">true</dpiAware>",
                       'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'):
            if needed not in manifest:
                failures.append(f"the manifest lacks {needed}")
    if not any(name == "AAAA" for _, name, _, _ in groups):
        failures.append("no application icon AAAA")
    elif sorted(str(name) for _, name, _, _ in groups)[0] != "AAAA":
        failures.append("the application icon is not the first icon")
    for failure in failures:
        print(f"{sys.argv[1]}: {failure}", file=sys.stderr)
    if not failures:
        print(f"{sys.argv[1]}: one manifest (administrator, DPI aware, common controls 6), application icon")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
