#!/usr/bin/env python3
"""Facts of a release, read from where they are kept once: the version from CMakeLists.txt, the
class ids and the upgrade code from shell_extension/ClassIds.h, the version stamped into a built
binary from its version resource. Used by scripts/package.sh and by the packaging tests.

usage: release.py cmake-version
       release.py guid NAME                      (a GUID of ClassIds.h, braced, lowercase)
       release.py pe-version FILE                (the binary's file version, a.b.c.d)
       release.py product-code UPGRADE VERSION SCOPE [ARCH]   (ARCH x64, the default, or arm64)
       release.py msi-dates FILE EPOCH           (the summary's creation and save times set to EPOCH)
"""
import pathlib
import re
import struct
import sys
import uuid

TOP = pathlib.Path(__file__).resolve().parent.parent


def cmake_version(top=TOP):
    text = (top / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*Nullnest\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", text)
    if not match:
        raise ValueError("CMakeLists.txt: no project(Nullnest VERSION a.b.c)")
    return ".".join(match.groups())


def class_ids(top=TOP):
    """Every GUID constant of ClassIds.h by name, braced and lowercase."""
    text = (top / "shell_extension" / "ClassIds.h").read_text(encoding="utf-8")
    found = {}
    pattern = (r"inline\s+constexpr\s+(?:CLSID|GUID)\s+(\w+)\s*=\s*\{\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,"
               r"\s*0x([0-9a-fA-F]+)\s*,\s*\{([^}]*)\}\s*\}")
    for name, d1, d2, d3, rest in re.findall(pattern, text):
        tail = [int(b, 16) for b in re.findall(r"0x([0-9a-fA-F]+)", rest)]
        if len(tail) != 8:
            raise ValueError(f"ClassIds.h: {name} has {len(tail)} trailing bytes, not 8")
        found[name] = "{%08x-%04x-%04x-%s-%s}" % (int(d1, 16), int(d2, 16), int(d3, 16), bytes(tail[:2]).hex(),
                                                  bytes(tail[2:]).hex())
    return found


def guid(name, top=TOP):
    ids = class_ids(top)
    if name not in ids:
        raise ValueError(f"ClassIds.h has no {name}")
    return ids[name]


def pe_version(path):
    """The file version of a binary's VS_FIXEDFILEINFO, as a.b.c.d."""
    data = pathlib.Path(path).read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise ValueError(f"{path}: no version resource")
    _, _, ms, ls = struct.unpack_from("<IIII", data, at)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def product_code(upgrade_code, version, scope, arch="x64"):
    """A product code per version, flavour and architecture, the same on every build of them: a
    major upgrade needs a new one for each version, and a rebuilt package must stay the same
    product. The x64 packages keep the codes they had before there was an ARM64 one."""
    name = f"Nullnest {version} {scope}" if arch == "x64" else f"Nullnest {version} {scope} {arch}"
    return "{%s}" % uuid.uuid5(uuid.UUID(upgrade_code), name)


def msi_dates(path, epoch):
    """wixl stamps the summary information's creation and save times with the time of the build.
    Both are FILETIME properties (type VT_FILETIME, 0x40, then 8 bytes); set them to the given
    Unix time in place, so that two builds of one commit differ only in their package codes."""
    data = bytearray(pathlib.Path(path).read_bytes())
    stamp = struct.pack("<Q", (int(epoch) + 11644473600) * 10_000_000)
    # The summary stream sits in the file's first sectors; its times are the only FILETIMEs of
    # a plausible date there (after 2000, before 2100).
    at, found = 0, []
    while (at := data.find(b"\x40\x00\x00\x00", at)) >= 0:
        (value,) = struct.unpack_from("<Q", data, at + 4) if at + 12 <= len(data) else (0,)
        if 125_911_584_000_000_000 <= value <= 157_469_184_000_000_000:
            found.append(at + 4)
        at += 4
    if len(found) != 2:
        raise ValueError(f"{path}: {len(found)} summary times found, not 2")
    for offset in found:
        data[offset : offset + 8] = stamp
    pathlib.Path(path).write_bytes(bytes(data))


def main(argv):
    try:
        if argv[1:] == ["cmake-version"]:
            print(cmake_version())
        elif len(argv) == 3 and argv[1] == "guid":
            print(guid(argv[2]))
        elif len(argv) == 3 and argv[1] == "pe-version":
            print(pe_version(argv[2]))
        elif len(argv) == 4 and argv[1] == "msi-dates":
            msi_dates(argv[2], argv[3])
        elif len(argv) in (5, 6) and argv[1] == "product-code":
            print(product_code(*argv[2:]))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, ValueError) as error:
        print(f"release.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
