#!/usr/bin/env python3
"""The Windows 11 menu's sparse package, built here without the Windows SDK: the manifest with
the release's version and publisher, the logos, the block map and the content types, in a zip laid
out as the package format requires. scripts/package.sh signs it afterwards with osslsigncode,
which adds AppxSignature.p7x.

usage: sparse_package.py build SOURCE_DIR VERSION PUBLISHER OUT.msix
       sparse_package.py publisher CERT.der     (the certificate's subject as Windows spells it)
       sparse_package.py family PUBLISHER       (the package family name: name and publisher id)
"""
import base64
import hashlib
import os
import pathlib
import re
import sys
import time
import zipfile
from xml.sax.saxutils import escape, quoteattr

BLOCK = 64 * 1024
BLOCKMAP_NS = "http://schemas.microsoft.com/appx/2010/blockmap"
SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"
CONTENT_TYPES_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
MANIFEST_TYPE = "application/vnd.ms-appx.manifest+xml"
BLOCKMAP_TYPE = "application/vnd.ms-appx.blockmap+xml"
DEFAULT_TYPES = {"png": "image/png", "xml": "application/vnd.ms-appx.manifest+xml"}


def stamped_manifest(text, version, publisher):
    """The source manifest with the release's version and publisher; nothing else changes."""
    identity = re.search(r"<Identity\b[^>]*/>", text, re.S)
    if not identity:
        raise ValueError("AppxManifest.xml has no Identity element")
    element = identity.group(0)
    for name, value in (("Version", version + ".0"), ("Publisher", publisher)):
        element, count = re.subn(rf'\b{name}="[^"]*"', f"{name}={quoteattr(value)}", element)
        if count != 1:
            raise ValueError(f"the Identity element has no {name}")
    return text[: identity.start()] + element + text[identity.end() :]


def build(top, version, publisher, out):
    source = top / "packaging" / "sparse-package"
    manifest = stamped_manifest((source / "AppxManifest.xml").read_text(encoding="utf-8"), version, publisher)
    payload = [("AppxManifest.xml", manifest.encode("utf-8"))]
    payload += [(f"Assets/{logo.name}", logo.read_bytes()) for logo in sorted((source / "Assets").glob("*.png"))]

    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        files = []
        for name, data in payload:
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_STORED
            info.create_system = 0
            archive.writestr(info, data)
            # A stored entry's local header has no extra field here: 30 bytes and the name.
            files.append((name, data, 30 + len(name.encode("utf-8"))))

        # Every payload file, block by block: the hash of each 64 KiB of its uncompressed data.
        # Stored entries carry no compressed block sizes.
        lines = [f'<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
                 f'<BlockMap xmlns="{BLOCKMAP_NS}" HashMethod="{SHA256}">']
        for name, data, header in files:
            lines.append(f'<File Name={quoteattr(name.replace("/", chr(92)))} Size="{len(data)}" LfhSize="{header}">')
            for at in range(0, len(data), BLOCK):
                digest = base64.b64encode(hashlib.sha256(data[at : at + BLOCK]).digest()).decode()
                lines.append(f'<Block Hash="{digest}"/>')
            lines.append("</File>")
        lines.append("</BlockMap>")
        # The two footprint files are deflated, as the format's own tools write them: osslsigncode
        # rewrites the content types (adding its signature's part) and keeps the entry's method,
        # but writes the new text deflated, which breaks a stored entry.
        for name, text in (("AppxBlockMap.xml", "\r\n".join(lines)), ("[Content_Types].xml", content_types(files))):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            archive.writestr(info, text.encode("utf-8"))


def content_types(files):
    extensions = sorted({name.rsplit(".", 1)[-1].lower() for name, _, _ in files if name != "AppxManifest.xml"})
    parts = [f'<?xml version="1.0" encoding="UTF-8"?>', f'<Types xmlns="{CONTENT_TYPES_NS}">']
    for extension in extensions:
        parts.append(f'<Default Extension="{escape(extension)}" ContentType="{DEFAULT_TYPES.get(extension, "application/octet-stream")}"/>')
    parts.append(f'<Override PartName="/AppxManifest.xml" ContentType="{MANIFEST_TYPE}"/>')
    parts.append(f'<Override PartName="/AppxBlockMap.xml" ContentType="{BLOCKMAP_TYPE}"/>')
    parts.append("</Types>")
    return "".join(parts)


# Windows' short names of the attributes a subject may hold (CertNameToStr's X.500 form).
ATTRIBUTES = {
    "2.5.4.3": "CN", "2.5.4.6": "C", "2.5.4.7": "L", "2.5.4.8": "S", "2.5.4.9": "STREET", "2.5.4.10": "O",
    "2.5.4.11": "OU", "2.5.4.12": "T", "2.5.4.42": "G", "2.5.4.4": "SN", "2.5.4.43": "I", "2.5.4.5": "SERIALNUMBER",
    "2.5.4.17": "PostalCode", "2.5.4.13": "Description", "1.2.840.113549.1.9.1": "E",
    "0.9.2342.19200300.100.1.25": "DC",
}


def der(data, at):
    """(tag, contents start, contents end) of the DER element at the given offset."""
    tag, length = data[at], data[at + 1]
    at += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[at : at + count], "big")
        at += count
    return tag, at, at + length


def children(data, start, end):
    while start < end:
        tag, body, after = der(data, start)
        yield tag, body, after
        start = after


def oid_text(raw):
    first = raw[0]
    parts, value = [first // 40, first % 40], 0
    for byte in raw[1:]:
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            parts.append(value)
            value = 0
    return ".".join(map(str, parts))


def windows_subject(certificate):
    """The subject as Windows writes it: most specific part first (the reverse of the order in the
    certificate), the short names above, ", " between parts, " + " within one, and a value in double
    quotes (inner quotes doubled) when it holds a character that would end it or is padded."""
    _, body, _ = der(certificate, 0)  # Certificate
    _, tbs, tbs_end = der(certificate, body)  # TBSCertificate
    fields = list(children(certificate, tbs, tbs_end))
    if fields and fields[0][0] == 0xA0:  # the explicit version
        fields = fields[1:]
    _, subject, subject_end = fields[4][0], fields[4][1], fields[4][2]  # serial, algorithm, issuer, validity, subject
    parts = []
    for _, rdn, rdn_end in children(certificate, subject, subject_end):
        values = []
        for _, pair, pair_end in children(certificate, rdn, rdn_end):
            (_, oid, oid_end), (kind, value, value_end) = list(children(certificate, pair, pair_end))
            raw = certificate[value:value_end]
            text = raw.decode("utf-16-be") if kind == 0x1E else raw.decode("utf-8")
            oid_name = oid_text(certificate[oid:oid_end])
            name = ATTRIBUTES.get(oid_name, "OID." + oid_name)
            if text != text.strip() or any(c in text for c in ',+="\n<>#;'):
                text = '"' + text.replace('"', '""') + '"'
            values.append(f"{name}={text}")
        parts.append(" + ".join(values))
    return ", ".join(reversed(parts))


def package_family(publisher, manifest_text):
    """Name_PublisherId: the publisher id is the first 8 bytes of the SHA-256 of the publisher in
    UTF-16 (little-endian), as 65 bits (one zero bit added) in 13 letters of Crockford's base 32."""
    name = re.search(r'<Identity\b[^>]*\bName="([^"]*)"', manifest_text, re.S).group(1)
    bits = int.from_bytes(hashlib.sha256(publisher.encode("utf-16-le")).digest()[:8], "big") << 1
    alphabet = "0123456789abcdefghjkmnpqrstvwxyz"
    publisher_id = "".join(alphabet[(bits >> (5 * (12 - i))) & 31] for i in range(13))
    return f"{name}_{publisher_id}"


def main(argv):
    try:
        if len(argv) == 6 and argv[1] == "build":
            build(pathlib.Path(argv[2]), argv[3], argv[4], pathlib.Path(argv[5]))
        elif len(argv) == 3 and argv[1] == "family":
            manifest = pathlib.Path(__file__).resolve().parent / "sparse-package" / "AppxManifest.xml"
            print(package_family(argv[2], manifest.read_text(encoding="utf-8")))
        elif len(argv) == 3 and argv[1] == "publisher":
            print(windows_subject(pathlib.Path(argv[2]).read_bytes()))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, ValueError, IndexError) as error:
        print(f"sparse_package.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
