#!/usr/bin/env python3
"""What can be checked of the Windows 11 sparse package without Windows: the manifest is
well-formed XML and agrees with the code (the Explorer command's class id in ClassIds.h), with the
build (the COM server's DLL name, the version stamped into it) and with the project version; the
logos it names exist; and the MSI installs every file the package's external location expects.

usage: check_sparse_manifest.py SOURCE_DIR NNExplorerMenu.dll
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

NS = {
    "f": "http://schemas.microsoft.com/appx/manifest/foundation/windows10",
    "uap": "http://schemas.microsoft.com/appx/manifest/uap/windows10",
    "uap10": "http://schemas.microsoft.com/appx/manifest/uap/windows10/10",
    "desktop4": "http://schemas.microsoft.com/appx/manifest/desktop/windows10/4",
    "desktop5": "http://schemas.microsoft.com/appx/manifest/desktop/windows10/5",
    "com": "http://schemas.microsoft.com/appx/manifest/com/windows10",
}


def check(top, dll):
    sys.path.insert(0, str(top / "packaging"))
    import release

    problems = []
    package = top / "packaging" / "sparse-package"
    try:
        root = ET.parse(package / "AppxManifest.xml").getroot()
    except ET.ParseError as error:
        return [f"AppxManifest.xml is not well-formed: {error}"]

    version = release.cmake_version(top)
    identity = root.find("f:Identity", NS)
    if identity is None or identity.get("Version") != version + ".0":
        problems.append(f"Identity Version is {identity.get('Version') if identity is not None else None}, "
                        f"not the project's {version}.0")
    if release.pe_version(dll) != version + ".0":
        problems.append(f"{dll.name} carries version {release.pe_version(dll)}, not {version}.0")
    if root.findtext("f:Properties/uap10:AllowExternalContent", namespaces=NS) != "true":
        problems.append("AllowExternalContent is not true")

    command = release.guid("CLSID_NNExplorerCommand", top).strip("{}")
    menus = root.findall(".//desktop4:Extension[@Category='windows.fileExplorerContextMenus']", NS)
    types = {}
    for item in root.findall(".//desktop4:FileExplorerContextMenus/desktop5:ItemType", NS):
        types[item.get("Type")] = [verb.get("Clsid") for verb in item.findall("desktop5:Verb", NS)]
    if len(menus) != 1 or types != {"Directory": [command], "Directory\\Background": [command]}:
        problems.append(f"the context-menu extension names {types}, not {command} for Directory and "
                        "Directory\\Background")

    classes = root.findall(".//com:Extension[@Category='windows.comServer']/com:ComServer/com:SurrogateServer/com:Class",
                           NS)
    if [(c.get("Id"), c.get("Path")) for c in classes] != [(command, dll.name)]:
        problems.append(f"the COM server declares {[(c.get('Id'), c.get('Path')) for c in classes]}, "
                        f"not ({command}, {dll.name})")

    # The external location is the MSI's install folder: the package's application, its COM
    # server and its logos must be files the MSI installs there.
    wxs = (top / "packaging" / "msi" / "Nullnest.wxs").read_text(encoding="utf-8")
    installed = set()
    for directory, body in re.findall(r'<DirectoryRef Id="(\w+)">(.*?)</DirectoryRef>', wxs, re.S):
        prefix = "Assets\\" if directory == "AssetsFolder" else ""
        installed |= {prefix + name for name in re.findall(r'<File [^>]*Name="([^"]+)"', body)}
    application = root.find(".//f:Application", NS)
    visuals = application.find("uap:VisualElements", NS)
    expected = {application.get("Executable"), dll.name, "Nullnest.dll", visuals.get("Square150x150Logo"),
                visuals.get("Square44x44Logo"), root.findtext("f:Properties/f:Logo", namespaces=NS)}
    for name in sorted(expected - installed):
        problems.append(f"the package expects {name} in its external location; the MSI does not install it")
    for logo in sorted(n for n in expected if n.startswith("Assets\\")):
        if not (package / logo.replace("\\", "/")).is_file():
            problems.append(f"{logo} is missing below packaging/sparse-package")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]))
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("sparse package manifest: agrees with ClassIds.h, the built DLL, the project version and the MSI")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
