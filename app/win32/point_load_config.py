#!/usr/bin/env python3
"""Points the Load Config directory of a linked x64 exe at its section
.ldcfg (which holds the exe's load configuration) and updates the image's
checksum. GNU ld leaves the directory empty; the Windows loader reads only
the directory.

    point_load_config.py moxi-installer.exe
"""
import array
import struct
import sys

LOAD_CONFIG_DIRECTORY = 10
SECTION = b".ldcfg"


def checksum(image: bytes, checksum_at: int) -> int:
    """The PE image checksum: the 16-bit one's complement sum of the file
    (its own field counted as zero) plus the file's length."""
    padded = bytearray(image)
    padded[checksum_at:checksum_at + 4] = b"\0\0\0\0"
    if len(padded) % 2:
        padded += b"\0"
    total = sum(array.array("H", bytes(padded)))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


def main(path: str) -> int:
    with open(path, "rb") as file:
        image = bytearray(file.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE image")
    sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x20B:
        sys.exit(f"{path}: not a PE32+ (x64) image")
    checksum_at = optional + 64
    directories = struct.unpack_from("<I", image, optional + 108)[0]
    if directories <= LOAD_CONFIG_DIRECTORY:
        sys.exit(f"{path}: no Load Config directory entry")
    entry = optional + 112 + 8 * LOAD_CONFIG_DIRECTORY

    for index in range(sections):
        header = optional + optional_size + 40 * index
        if image[header:header + 8].rstrip(b"\0") != SECTION:
            continue
        virtual_size, address, raw_size, raw_at = struct.unpack_from("<IIII", image, header + 8)
        size = struct.unpack_from("<I", image, raw_at)[0]
        if not 4 <= size <= min(virtual_size, raw_size):
            sys.exit(f"{path}: the configuration in {SECTION.decode()} claims {size} bytes")
        struct.pack_into("<II", image, entry, address, size)
        struct.pack_into("<I", image, checksum_at, checksum(image, checksum_at))
        with open(path, "r+b") as file:
            file.write(image)
        return 0
    sys.exit(f"{path}: no section {SECTION.decode()}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
