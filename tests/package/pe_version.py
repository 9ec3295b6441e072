"""Reads the resources of a PE file (an .exe or a .dll): which resource types it holds and
its version resource (VS_VERSIONINFO), the fixed part and the strings, as Explorer's
Properties show them.

    info = pe_version.read("zuraded.dll")
    info.resource_types        # {3, 14, 16, ...}: icon, group icon, version, ...
    info.file_version          # (0, 1, 0, 0) from VS_FIXEDFILEINFO
    info.strings["FileVersion"]  # of the first string table
    info.tables["080404B0"]["FileDescription"]  # each table by its language and code page
    info.translations          # [(0x409, 1200), (0x804, 1200)] from VarFileInfo
"""

import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
FIXED_SIGNATURE = 0xFEEF04BD


class VersionInfo:
    def __init__(self):
        self.resource_types = set()
        self.file_version = None
        self.product_version = None
        self.file_type = None
        self.strings = {}
        self.tables = {}
        self.translations = []


def _sections(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, directories + 2 * 8)
    sections = []
    table = optional + optional_size
    for i in range(count):
        vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        sections.append((rva, max(vsize, raw_size), raw))
    return sections, rsrc_rva, rsrc_size


def _file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("address %#x is in no section" % rva)


def _entries(data, base, offset):
    """(id, is_directory, offset relative to the resource section) of one directory."""
    named, numbered = struct.unpack_from("<12xHH", data, base + offset)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
        yield (None if name & 0x80000000 else name,
               bool(target & 0x80000000), target & 0x7FFFFFFF)


def _first_leaf(data, base, offset):
    for _, is_directory, target in _entries(data, base, offset):
        return _first_leaf(data, base, target) if is_directory else target
    return None


def _utf16z(data, offset):
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def _align4(offset, start):
    return start + ((offset - start + 3) & ~3)


def _blocks(data, start, end):
    """The child blocks of a version block: (key, value offset, value length, type,
    children start, block end)."""
    offset = start
    while offset + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        if length == 0:
            break
        key, after_key = _utf16z(data, offset + 6)
        value = _align4(after_key, 0)
        value_bytes = value_length * 2 if kind == 1 else value_length
        children = _align4(value + value_bytes, 0)
        yield key, value, value_length, kind, children, offset + length
        offset = _align4(offset + length, 0)


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    info = VersionInfo()
    sections, rsrc_rva, rsrc_size = _sections(data)
    if not rsrc_rva:
        return info
    base = _file_offset(sections, rsrc_rva)
    version_dir = None
    for type_id, is_directory, target in _entries(data, base, 0):
        if type_id is not None:
            info.resource_types.add(type_id)
        if type_id == RT_VERSION and is_directory:
            version_dir = target
    if version_dir is None:
        return info
    leaf = _first_leaf(data, base, version_dir)
    data_rva, data_size = struct.unpack_from("<II", data, base + leaf)
    start = _file_offset(sections, data_rva)
    # The root block: key VS_VERSION_INFO, value VS_FIXEDFILEINFO, then its children.
    root = next(_blocks(data, start, start + data_size))
    key, value, value_length, _, children, end = root
    if key != "VS_VERSION_INFO":
        raise ValueError("version resource named %r" % key)
    if value_length >= 52:
        fixed = struct.unpack_from("<13I", data, value)
        if fixed[0] != FIXED_SIGNATURE:
            raise ValueError("bad VS_FIXEDFILEINFO signature %#x" % fixed[0])
        ms, ls, pms, pls = fixed[2:6]
        info.file_version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        info.product_version = (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)
        info.file_type = fixed[9]
    for key, _, _, _, child_start, child_end in _blocks(data, children, end):
        if key == "VarFileInfo":
            for name, value, value_length, _, _, _ in _blocks(data, child_start, child_end):
                if name == "Translation":
                    words = struct.unpack_from("<%dH" % (value_length // 2), data, value)
                    info.translations += list(zip(words[0::2], words[1::2]))
            continue
        if key != "StringFileInfo":
            continue
        for table_key, _, _, _, table_start, table_end in _blocks(data, child_start, child_end):
            table = info.tables.setdefault(table_key.upper(), {})
            for name, value, value_length, _, _, _ in _blocks(data, table_start, table_end):
                table[name] = data[value:value + value_length * 2].decode("utf-16-le").rstrip("\0")
    if info.tables:
        info.strings = dict(next(iter(info.tables.values())))
    return info
