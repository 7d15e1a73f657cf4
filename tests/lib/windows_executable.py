#!/usr/bin/env python3
"""Checks a built Windows deliverable from outside, by reading its PE file:

  check_executable.py <exe> --machine i386|x86-64 --picture <jpeg> --client-width <px>
                      --version <x.y> --launch-file <name> --imports <csv> --floor <Windows>

The machine and format (PE32 or PE32+), the GUI subsystem, that every imported DLL is one of
the system's own, that every imported function is in the list of imports (imports.csv: each with
the oldest Windows that exports it) and none is newer than the floor, the oldest Windows the build
runs on, and that the header's operating-system and subsystem versions are that floor's, the icon group MAINICON (48, 32 and 16 pixels, 256 colours, language Czech),
the window description TFORM1 (a binary form stream) carrying the picture and the deliverable's width, the application
manifest (resource 1 of type 24: run as the invoker, written for Windows Vista to 11, Common Controls 6, and declared
DPI-unaware), no link time in the header, and the version resource (Czech, the project's version, the product
name and the file's own name). Prints every fault and exits 1 when there is one.
"""

import argparse
import csv
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

MACHINES = {"i386": (0x14C, 0x10B, "PE32"), "x86-64": (0x8664, 0x20B, "PE32+")}
SUBSYSTEM_GUI = 2
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll",
               "shell32.dll", "ntdll.dll"}
# The Windows versions an import or a floor may name, oldest first, with their NT versions.
WINDOWS = [("2000", (5, 0)), ("XP", (5, 1)), ("XP SP1", (5, 1)), ("XP SP2", (5, 1)), ("XP SP3", (5, 1)),
           ("Vista", (6, 0)), ("7", (6, 1)), ("8", (6, 2)), ("8.1", (6, 3)), ("10", (10, 0))]
WINDOWS_ORDER = [name for name, _ in WINDOWS]
NT_VERSION = dict(WINDOWS)
RT_ICON, RT_GROUP_ICON, RT_RCDATA, RT_VERSION, RT_MANIFEST = 3, 14, 10, 16, 24
LANG_CZECH = 0x405
LANG_NEUTRAL = 0


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, self.timestamp, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            _, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def c_string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        """{DLL name: [function names, or "#<ordinal>"]} of the import and delay-import tables."""
        wide = self.magic == 0x20B
        thunk_size, ordinal_flag = (8, 1 << 63) if wide else (4, 1 << 31)
        found = {}
        # (directory, descriptor size, offset of the DLL's name, of its name table, of its
        # address table): a descriptor without a name table has its names in the address table.
        for index, entry_size, name_field, names_field, addresses_field in ((1, 20, 12, 0, 16),
                                                                           (13, 32, 4, 16, 12)):
            rva, _ = self.directories[index]
            if not rva:
                continue
            at = self.offset(rva)
            while True:
                entry = self.data[at:at + entry_size]
                if entry.strip(b"\0") == b"":
                    break
                dll = self.c_string(struct.unpack_from("<I", entry, name_field)[0])
                table = (struct.unpack_from("<I", entry, names_field)[0]
                         or struct.unpack_from("<I", entry, addresses_field)[0])
                functions = found.setdefault(dll, [])
                thunk = self.offset(table)
                while (value := int.from_bytes(self.data[thunk:thunk + thunk_size], "little")):
                    if value & ordinal_flag:
                        functions.append(f"#{value & 0xFFFF}")
                    else:
                        functions.append(self.c_string((value & 0x7FFFFFFF) + 2))  # past the hint
                    thunk += thunk_size
                at += entry_size
        return found

    def imported_dlls(self):
        return list(self.imports())

    def resources(self):
        """{(type, name): {language: bytes}}, with names as int ids or upper-case strings."""
        rva, _ = self.directories[2]
        if not rva:
            return {}
        base = self.offset(rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if name & 0x80000000:
                    at = base + (name & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    name = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le").upper()
                yield name, target

        found = {}
        for kind, kind_dir in entries(0):
            for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
                for language, leaf in entries(name_dir & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(data_rva)
                    found.setdefault((kind, name), {})[language] = self.data[at:at + size]
        return found


def version_blocks(data, at=0):
    """The VS_VERSIONINFO tree as (key, value bytes, value type, children), read by its lengths."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        block = version_blocks(data, child)
        children.append(block)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, kind, children


def check_version(resources, exe_name, version, launch_file):
    faults = []
    found = resources.get((RT_VERSION, 1), {})
    if set(found) != {LANG_CZECH}:
        return [f"version resource in languages {[hex(l) for l in found]}, not only Czech 0x405"]
    key, fixed, _, children = version_blocks(found[LANG_CZECH])
    fields = [int(f) for f in version.split(".")] + [0] * (4 - len(version.split(".")))
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", fixed)
    want = (fields[0] << 16 | fields[1], fields[2] << 16 | fields[3])
    if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD:
        faults.append("the version resource is not a VS_VERSION_INFO")
    if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
        faults.append(f"the fixed file and product versions are not {version}")
    tables = {table: {name: value.decode("utf-16-le").rstrip("\0") for name, value, _, _ in strings}
              for block, _, _, tables in children if block == "StringFileInfo"
              for table, _, _, strings in tables}
    translations = [value for block, _, _, entries in children if block == "VarFileInfo"
                    for _, value, _, _ in entries]
    if list(tables) != ["040504E2"] or translations != [struct.pack("<HH", LANG_CZECH, 1250)]:
        faults.append(f"version strings in {list(tables)}, not only Czech in Windows-1250")
    strings = next(iter(tables.values()), {})
    expected = {"ProductName": "VORTELIN 2.0", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": exe_name}
    for name, value in expected.items():
        if strings.get(name) != value:
            faults.append(f"version string {name} is {strings.get(name)!r}, not {value!r}")
    if launch_file not in strings.get("FileDescription", ""):
        faults.append(f"FileDescription {strings.get('FileDescription')!r} does not name {launch_file}")
    return faults


def read_form_stream(data):
    """The binary form stream's object tree: (class name, name, {property: value}, [children]).
    Integers, strings, identifiers (False and True as bools), sets as lists, binary as bytes."""
    if data[:4] != b"TPF0":
        raise ValueError("no TPF0 signature")
    pos = 4

    def take(size):
        nonlocal pos
        if pos + size > len(data):
            raise ValueError(f"cut short at byte {pos}")
        pos += size
        return data[pos - size:pos]

    def short_string():
        return take(take(1)[0]).decode("latin-1")

    def value():
        tag = take(1)[0]
        integers = {2: "<b", 3: "<h", 4: "<i", 19: "<q"}
        if tag in integers:
            return struct.unpack(integers[tag], take(struct.calcsize(integers[tag])))[0]
        if tag in (6, 7):
            return short_string()
        if tag in (8, 9):
            return tag == 9
        if tag in (10, 12):
            payload = take(struct.unpack("<I", take(4))[0])
            return payload if tag == 10 else payload.decode("latin-1")
        if tag == 11:
            return list(iter(short_string, ""))
        raise ValueError(f"unknown value type {tag} at byte {pos - 1}")

    def read_object():
        class_name = short_string()
        if not class_name:
            return None
        name, properties, children = short_string(), {}, []
        while (property_name := short_string()):
            properties[property_name] = value()
        while (child := read_object()) is not None:
            children.append(child)
        return class_name, name, properties, children

    form = read_object()
    if form is None or pos != len(data):
        raise ValueError("not one form")
    return form


def check_form(form_stream, picture, client_width):
    try:
        class_name, name, properties, children = read_form_stream(form_stream)
    except ValueError as error:
        return [f"TFORM1 is no binary form stream: {error}"]
    faults = []
    if (class_name, name) != ("TForm1", "Form1"):
        faults.append(f"TFORM1 is the description of {name}: {class_name}, not Form1: TForm1")
    if properties.get("ClientWidth") != client_width:
        faults.append(f"TFORM1 does not set ClientWidth = {client_width}")
    jpeg = open(picture, "rb").read()
    images = [properties.get("Picture.Data", b"")
              for class_name, name, properties, _ in children if (class_name, name) == ("TImage", "Image1")]
    if not images or jpeg not in images[0]:
        faults.append("TFORM1 does not carry the splash picture in Image1")
    return faults


# The namespaces Windows reads each part of an application manifest in: an element in any other
# is passed over without a word.
ASM_V1, ASM_V3 = "urn:schemas-microsoft-com:asm.v1", "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
WINDOWS_SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SUPPORTED_OS = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11"}
COMMON_CONTROLS_6 = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                     "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}


def check_manifest(manifest, version):
    """The application manifest as Windows reads it: run as the invoker, written for Vista to 11,
    Common Controls 6, and DPI-unaware by declaration, with nothing that says otherwise."""
    if not manifest.startswith(b"<?xml"):
        return ["the manifest does not begin with its XML declaration"]
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        return [f"the manifest is no XML: {error}"]

    def q(namespace, path):
        return "/".join(f"{{{namespace}}}{step}" for step in path.split("/"))

    faults = []
    if root.tag != q(ASM_V1, "assembly") or root.get("manifestVersion") != "1.0":
        faults.append(f"the manifest's root is {root.tag} {root.attrib}, not an asm.v1 assembly of version 1.0")
    identity = root.find(q(ASM_V1, "assemblyIdentity"))
    fields = [int(f) for f in version.split(".")] + [0] * (4 - len(version.split(".")))
    if identity is None or identity.get("type") != "win32" or identity.get("version") != ".".join(map(str, fields)):
        faults.append(f"the manifest's own assembly identity is not a win32 one of version {version}")

    levels = root.findall(q(ASM_V3, "trustInfo/security/requestedPrivileges/requestedExecutionLevel"))
    if [level.attrib for level in levels] != [{"level": "asInvoker", "uiAccess": "false"}]:
        faults.append(f"requested execution levels {[level.attrib for level in levels]}, "
                      "not one asInvoker without uiAccess")

    ids = [os.get("Id", "").lower() for os in root.findall(q(COMPATIBILITY, "compatibility/application/supportedOS"))]
    if sorted(ids) != sorted(SUPPORTED_OS) or len(set(ids)) != len(ids):
        named = [SUPPORTED_OS.get(i, i) for i in ids]
        faults.append(f"supported Windows {named}, not {list(SUPPORTED_OS.values())}")

    dependencies = [d.attrib for d in root.findall(q(ASM_V1, "dependency/dependentAssembly/assemblyIdentity"))]
    if dependencies != [COMMON_CONTROLS_6]:
        faults.append(f"depends on {dependencies}, not on Common Controls 6 alone")

    settings = root.findall(q(ASM_V3, "application/windowsSettings"))
    declared = {child.tag: (child.text or "").strip() for s in settings for child in s}
    if declared != {f"{{{WINDOWS_SETTINGS_2005}}}dpiAware": "false"}:
        faults.append(f"window settings {declared}, not dpiAware false alone")
    # Anywhere else, in any namespace, a DPI word would be a second declaration to weigh.
    dpi_words = [element.tag for element in root.iter() if re.search(r"dpi|gdiScaling", element.tag, re.I)]
    if len(dpi_words) != 1:
        faults.append(f"DPI declarations {dpi_words}, not dpiAware alone")
    return faults


def read_import_list(path):
    """{(DLL in lower case, function): oldest Windows} from the list kept in the tree."""
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    listed = {}
    for row in rows:
        if row["oldest Windows"] not in WINDOWS_ORDER:
            raise ValueError(f"{path}: {row['function']} names no known Windows: {row['oldest Windows']!r}")
        listed[(row["dll"].lower(), row["function"])] = row["oldest Windows"]
    return listed


def check_floor(pe, import_list, floor):
    """Nothing imported that the floor lacks, and the header saying the floor."""
    faults = []
    for name, (major, minor) in (("operating-system", pe.os_version), ("subsystem", pe.subsystem_version)):
        if (major, minor) != NT_VERSION[floor]:
            want = ".".join(map(str, NT_VERSION[floor]))
            faults.append(f"the header's {name} version is {major}.{minor}, not {want} (Windows {floor})")
    for dll, functions in pe.imports().items():
        for function in functions:
            oldest = import_list.get((dll.lower(), function))
            if oldest is None:
                faults.append(f"imports {function} from {dll}, which the list of imports does not name")
            elif WINDOWS_ORDER.index(oldest) > WINDOWS_ORDER.index(floor):
                faults.append(f"imports {function} from {dll}, which Windows {oldest} has first; "
                              f"the build runs on Windows {floor}")
    return faults


def check(exe, machine, picture, client_width, version, launch_file, import_list, floor):
    faults = []
    pe = PeFile(open(exe, "rb").read())

    want_machine, want_magic, format_name = MACHINES[machine]
    if (pe.machine, pe.magic) != (want_machine, want_magic):
        faults.append(f"not {format_name} {machine}: machine {pe.machine:#x}, magic {pe.magic:#x}")
    if pe.subsystem != SUBSYSTEM_GUI:
        faults.append(f"subsystem {pe.subsystem}, not the GUI subsystem")
    if pe.timestamp:
        faults.append(f"the PE header carries the time stamp {pe.timestamp}")

    dlls = pe.imported_dlls()
    foreign = [dll for dll in dlls if dll.lower() not in SYSTEM_DLLS]
    if foreign:
        faults.append(f"imports DLLs that are not the system's: {', '.join(foreign)}")
    if "user32.dll" not in (dll.lower() for dll in dlls):
        faults.append(f"does not import USER32: {', '.join(dlls)}")

    resources = pe.resources()
    group = resources.get((RT_GROUP_ICON, "MAINICON"), {})
    if set(group) != {LANG_CZECH}:
        faults.append(f"icon group MAINICON in languages {[hex(l) for l in group]}, not only Czech 0x405")
    for language, directory in group.items():
        _, kind, count = struct.unpack_from("<HHH", directory, 0)
        images = [struct.unpack_from("<BBBBHHIH", directory, 6 + 14 * i) for i in range(count)]
        sizes = sorted(((w or 256, h or 256) for w, h, *_ in images), reverse=True)
        if kind != 1 or sizes != [(48, 48), (32, 32), (16, 16)]:
            faults.append(f"MAINICON holds the images {sizes}, not 48, 32 and 16 pixels")
        for width, _, colors, _, _, bits, _, icon_id in images:
            if bits != 8 and colors != 0:
                faults.append(f"the {width}-pixel image of MAINICON has {bits} bits per pixel, not 256 colours")
            if language not in resources.get((RT_ICON, icon_id), {}):
                faults.append(f"icon image {icon_id} of MAINICON is missing")

    forms = resources.get((RT_RCDATA, "TFORM1"), {})
    if len(forms) != 1:
        faults.append(f"{len(forms)} RCDATA resources TFORM1, not one")
    for form in forms.values():
        faults += check_form(form, picture, client_width)

    manifests = resources.get((RT_MANIFEST, 1), {})
    if list(manifests) != [LANG_NEUTRAL]:
        faults.append(f"manifest 1 in languages {[hex(l) for l in manifests]}, not once in the neutral language")
    for manifest in manifests.values():
        faults += check_manifest(manifest, version)

    faults += check_version(resources, os.path.basename(exe), version, launch_file)
    faults += check_floor(pe, import_list, floor)
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--machine", choices=MACHINES, required=True)
    parser.add_argument("--picture", required=True)
    parser.add_argument("--client-width", type=int, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--launch-file", required=True)
    parser.add_argument("--imports", required=True, help="the list of imports with their oldest Windows")
    parser.add_argument("--floor", choices=WINDOWS_ORDER, required=True)
    args = parser.parse_args()
    faults = check(args.exe, args.machine, args.picture, args.client_width, args.version,
                   args.launch_file, read_import_list(args.imports), args.floor)
    for fault in faults:
        print(f"{args.exe}: {fault}")
    if not faults:
        print(f"{args.exe}: ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
