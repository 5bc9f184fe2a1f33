#!/usr/bin/env python3
"""Reads the resource directory of a Windows PE executable and checks what
the installer's exe must carry: exactly one manifest (requesting
administrator rights), the application icon and, when a version is given,
the version resource with that version and the product's texts.

Usage: check_resources.py PROGRAM.exe [VERSION]   (exit status 1 on a failed check)
"""

import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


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


def version_nodes(data, at=0):
    """The VS_VERSIONINFO tree: (key, value bytes, is_text, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_at:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_size = value_length * 2 if is_text else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        node = version_nodes(data, child)
        children.append(node)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, is_text, children


def version_failures(blob, version, file_name="moxi-installer.exe"):
    """What is wrong with the version resource, against "major.minor.patch".

    Each program names its own file: moxi-installer.exe, moxi-installer-cli.exe."""
    key, fixed, _, children = version_nodes(blob)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        return ["the version resource is not a VS_VERSION_INFO with fixed file info"]
    failures = []
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    expected = tuple(int(part) for part in version.split(".")) + (0,)
    for name, high, low in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        found = (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
        if signature != 0xFEEF04BD or found != expected:
            failures.append(f"{name} version {'.'.join(map(str, found))}, expected {version}.0")
    translations = [struct.unpack_from("<HH", value, i)
                    for k, _, _, kids in children if k == "VarFileInfo"
                    for k2, value, _, _ in kids if k2 == "Translation"
                    for i in range(0, len(value) - 3, 4)]
    tables = {k: {name: value.decode("utf-16-le").rstrip("\0") for name, value, _, _ in strings}
              for k0, _, _, kids in children if k0 == "StringFileInfo"
              for k, _, _, strings in kids}
    if len(translations) != 1 or f"{translations[0][0]:04x}{translations[0][1]:04x}" not in (
            table.lower() for table in tables):
        return failures + ["the translation list does not name the one string table"]
    texts = next(iter(tables.values()))
    wanted = {"FileVersion": version, "ProductVersion": version,
              "ProductName": "MOXI Installer", "OriginalFilename": file_name}
    for name, value in wanted.items():
        if texts.get(name) != value:
            failures.append(f"{name} is {texts.get(name)!r}, expected {value!r}")
    if not texts.get("FileDescription"):
        failures.append("no FileDescription")
    if not texts.get("LegalCopyright", "").startswith("Copyright (C) "):
        failures.append(f"LegalCopyright is {texts.get('LegalCopyright')!r}")
    return failures


def main():
    if len(sys.argv) not in (2, 3):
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
    if len(sys.argv) == 3:
        versions = [r for r in found if r[0] == RT_VERSION]
        if len(versions) != 1:
            failures.append(f"{len(versions)} version resources, expected exactly one")
        else:
            failures += version_failures(versions[0][3], sys.argv[2])
    for failure in failures:
        print(f"{sys.argv[1]}: {failure}", file=sys.stderr)
    if not failures:
        print(f"{sys.argv[1]}: one manifest (administrator, DPI aware, common controls 6), application icon"
              + (f", version {sys.argv[2]}" if len(sys.argv) == 3 else ""))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
