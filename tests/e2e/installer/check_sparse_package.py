#!/usr/bin/env python3
"""The built sparse package, read back on its own terms (run-installer-tests.sh checks its
signature with osslsigncode): the block map's hashes and sizes recomputed from the zip's own
records, every part of the package covered by the block map or a content type, and the manifest's
identity (version, publisher, architecture) and class id against the project.

usage: check_sparse_package.py PACKAGE.msix SOURCE_DIR VERSION PUBLISHER
"""
import base64
import hashlib
import pathlib
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

BLOCKMAP = "{http://schemas.microsoft.com/appx/2010/blockmap}"
TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
MANIFEST = "{http://schemas.microsoft.com/appx/manifest/foundation/windows10}"
VERB = "{http://schemas.microsoft.com/appx/manifest/desktop/windows10/5}Verb"
COM_CLASS = "{http://schemas.microsoft.com/appx/manifest/com/windows10}Class"
# The parts that describe the package rather than carry its content.
FOOTPRINT = {"AppxBlockMap.xml", "[Content_Types].xml", "AppxSignature.p7x", "AppxMetadata/CodeIntegrity.cat"}


def command_class(top):
    """CLSID_NNExplorerCommand as the manifest spells it: no braces, lower case."""
    text = (top / "shell_extension" / "ClassIds.h").read_text(encoding="utf-8")
    match = re.search(r"CLSID_NNExplorerCommand\s*=\s*\{([^;]*)\};", text)
    numbers = [int(n, 16) for n in re.findall(r"0x([0-9a-fA-F]+)", match.group(1))]
    return "%08x-%04x-%04x-%02x%02x-%s" % (*numbers[:5], "".join("%02x" % n for n in numbers[5:]))


def check(package, top, version, publisher):
    problems = []
    raw = package.read_bytes()
    with zipfile.ZipFile(package) as archive:
        entries = {info.filename: info for info in archive.infolist()}
        blockmap = ET.fromstring(archive.read("AppxBlockMap.xml"))
        types = ET.fromstring(archive.read("[Content_Types].xml"))
        manifest = ET.fromstring(archive.read("AppxManifest.xml"))

        if blockmap.get("HashMethod") != "http://www.w3.org/2001/04/xmlenc#sha256":
            problems.append(f"block map hash method {blockmap.get('HashMethod')}")
        mapped = set()
        for file in blockmap.findall(BLOCKMAP + "File"):
            name = file.get("Name").replace("\\", "/")
            mapped.add(name)
            info = entries.get(name)
            if info is None:
                problems.append(f"the block map names {name}, which the zip does not hold")
                continue
            data = archive.read(name)
            # The local header's own length: 30 fixed bytes, then the name and the extra field.
            name_length, extra_length = struct.unpack_from("<HH", raw, info.header_offset + 26)
            if int(file.get("LfhSize")) != 30 + name_length + extra_length:
                problems.append(f"{name}: LfhSize {file.get('LfhSize')}, the zip's header is {30 + name_length + extra_length}")
            if int(file.get("Size")) != len(data):
                problems.append(f"{name}: Size {file.get('Size')}, the zip holds {len(data)} bytes")
            blocks = file.findall(BLOCKMAP + "Block")
            expected = [base64.b64encode(hashlib.sha256(data[at : at + 65536]).digest()).decode()
                        for at in range(0, len(data), 65536)]
            if [b.get("Hash") for b in blocks] != expected:
                problems.append(f"{name}: the block hashes do not match its data")
            if info.compress_type == zipfile.ZIP_STORED and any(b.get("Size") for b in blocks):
                problems.append(f"{name}: stored, but its blocks carry compressed sizes")
        payload = set(entries) - FOOTPRINT
        if mapped != payload:
            problems.append(f"block map covers {sorted(mapped)}, the payload is {sorted(payload)}")

        defaults = {d.get("Extension").lower(): d.get("ContentType") for d in types.findall(TYPES + "Default")}
        overrides = {o.get("PartName"): o.get("ContentType") for o in types.findall(TYPES + "Override")}
        wanted = {"/AppxManifest.xml": "application/vnd.ms-appx.manifest+xml",
                  "/AppxBlockMap.xml": "application/vnd.ms-appx.blockmap+xml",
                  "/AppxSignature.p7x": "application/vnd.ms-appx.signature"}
        for part, content_type in wanted.items():
            if overrides.get(part) != content_type:
                problems.append(f"content type of {part} is {overrides.get(part)}, not {content_type}")
        for name in sorted(set(entries) - {"[Content_Types].xml"}):
            if "/" + name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                problems.append(f"{name} has no content type")
        if defaults.get("png") != "image/png":
            problems.append(f"png parts are {defaults.get('png')}")

    identity = manifest.find(MANIFEST + "Identity")
    for attribute, value in (("Version", version + ".0"), ("Publisher", publisher), ("ProcessorArchitecture", "neutral")):
        if identity.get(attribute) != value:
            problems.append(f"Identity {attribute} is {identity.get(attribute)!r}, not {value!r}")
    clsid = command_class(top)
    named = {e.get("Clsid") for e in manifest.iter(VERB)} | {e.get("Id") for e in manifest.iter(COM_CLASS)}
    if named != {clsid}:
        problems.append(f"the manifest names the classes {sorted(named)}, not {clsid}")
    return problems


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(pathlib.Path(argv[1]), pathlib.Path(argv[2]), argv[3], argv[4])
    for problem in problems:
        print("FAIL: sparse package:", problem)
    if not problems:
        print(f"sparse package: block map, content types and identity check out ({argv[4]})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
