#!/usr/bin/env python3
"""Checks the release artefacts that scripts/release.sh writes:
  - dist/ holds exactly moxi-installer-VERSION-windows-x64.zip,
    moxi-installer-VERSION-linux-x86_64.tar.gz and SHA256SUMS;
  - the zip holds moxi-installer-VERSION-windows-x64/moxi-installer.exe,
    moxi-installer-cli.exe and README.txt, nothing else; each exe is byte
    for byte the one the tests ran, and its version resource says VERSION;
  - the tar.gz holds moxi-installer-VERSION-linux-x86_64/moxi-installer,
    moxi-installer-cli (both executable) and README.txt, nothing else; each
    program is the one the portable check ran, and carries VERSION;
  - both README.txt are the players' README;
  - SHA256SUMS names both archives with their true SHA-256.

Usage: check_release.py DIST VERSION TESTED_EXE TESTED_CLI_EXE LINUX_PROGRAM LINUX_CLI README
(exit status 1 on a failed check)
"""

import hashlib
import io
import os
import re
import stat
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res"))
import check_resources  # noqa: E402  (the exe's resource reader)

RT_VERSION = check_resources.RT_VERSION


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    dist, version, tested_exe, tested_cli, linux_program, linux_cli, readme = sys.argv[1:]
    # Each archive's programs: name in the archive, the file that was tested.
    windows_programs = {"moxi-installer.exe": tested_exe, "moxi-installer-cli.exe": tested_cli}
    linux_programs = {"moxi-installer": (linux_program, f"MOXI Installer {version}\0"),
                      "moxi-installer-cli": (linux_cli, f"moxi-installer-cli {version}\0")}
    failures = []
    windows_name = f"moxi-installer-{version}-windows-x64"
    linux_name = f"moxi-installer-{version}-linux-x86_64"
    zip_name, tar_name = windows_name + ".zip", linux_name + ".tar.gz"
    readme_bytes = read(readme)

    found = sorted(os.listdir(dist))
    expected = sorted([zip_name, tar_name, "SHA256SUMS"])
    if found != expected:
        failures.append(f"{dist} holds {found}, expected {expected}")

    # The Windows archive.
    if os.path.isfile(os.path.join(dist, zip_name)):
        with zipfile.ZipFile(os.path.join(dist, zip_name)) as archive:
            names = sorted(archive.namelist())
            wanted = sorted([f"{windows_name}/{name}" for name in windows_programs] + [f"{windows_name}/README.txt"])
            if names != wanted:
                failures.append(f"{zip_name} holds {names}, expected {wanted}")
            else:
                for name, tested_path in windows_programs.items():
                    exe = archive.read(f"{windows_name}/{name}")
                    tested = read(tested_path)
                    if exe != tested:
                        failures.append(f"{name} in {zip_name} (sha256 {sha256(exe)}) is not the tested "
                                        f"{tested_path} (sha256 {sha256(tested)})")
                    versions = [r for r in check_resources.resources(exe) if r[0] == RT_VERSION]
                    if len(versions) != 1:
                        failures.append(f"{name} in {zip_name} has {len(versions)} version resources")
                    else:
                        failures += [f"{name} in {zip_name}: {f}"
                                     for f in check_resources.version_failures(versions[0][3], version, name)]
                    print(f"{zip_name}: {name} (sha256 {sha256(exe)})")
                if archive.read(f"{windows_name}/README.txt") != readme_bytes:
                    failures.append(f"README.txt in {zip_name} is not {readme}")

    # The Linux archive.
    if os.path.isfile(os.path.join(dist, tar_name)):
        with tarfile.open(os.path.join(dist, tar_name), "r:gz") as archive:
            members = {m.name: m for m in archive.getmembers()}
            wanted = sorted([linux_name, f"{linux_name}/README.txt"] + [f"{linux_name}/{name}" for name in linux_programs])
            if sorted(members) != wanted:
                failures.append(f"{tar_name} holds {sorted(members)}, expected {wanted}")
            else:
                for name, (built_path, stamp) in linux_programs.items():
                    member = members[f"{linux_name}/{name}"]
                    program = archive.extractfile(member).read()
                    built = read(built_path)
                    if not member.isfile() or not member.mode & stat.S_IXUSR:
                        failures.append(f"{name} in {tar_name} is no executable file")
                    if program != built:
                        failures.append(f"{name} in {tar_name} (sha256 {sha256(program)}) is not "
                                        f"{built_path} (sha256 {sha256(built)})")
                    if stamp.encode() not in program:
                        failures.append(f"{name} in {tar_name} does not carry version {version}")
                    print(f"{tar_name}: {name} (sha256 {sha256(program)})")
                if archive.extractfile(members[f"{linux_name}/README.txt"]).read() != readme_bytes:
                    failures.append(f"README.txt in {tar_name} is not {readme}")

    # The checksums, in the form `sha256sum -c` reads.
    sums_path = os.path.join(dist, "SHA256SUMS")
    if os.path.isfile(sums_path):
        listed = {}
        for line in io.StringIO(read(sums_path).decode("ascii")):
            match = re.fullmatch(r"([0-9a-f]{64})  (\S+)\n?", line)
            if not match:
                failures.append(f"SHA256SUMS: malformed line {line!r}")
                continue
            listed[match.group(2)] = match.group(1)
        if sorted(listed) != sorted([zip_name, tar_name]):
            failures.append(f"SHA256SUMS names {sorted(listed)}, expected {sorted([zip_name, tar_name])}")
        for name, digest in listed.items():
            path = os.path.join(dist, name)
            if os.path.isfile(path) and sha256(read(path)) != digest:
                failures.append(f"SHA256SUMS: wrong checksum for {name}")
        print(f"SHA256SUMS: {len(listed)} checksums")

    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    print(f"check_release: {len(failures)} problem(s)" if failures else
          f"check_release: the artefacts of version {version} are complete and hold the tested programs")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
