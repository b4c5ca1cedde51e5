#!/usr/bin/python3
"""Stand-alone reader and writer of "tesk" block container files.

Written from the byte layout alone (no code of the library was consulted), so
the C++ reader and writer can be checked against a second implementation:

    tesk_file_tool.py decode FILE          -> JSON description on stdout
    tesk_file_tool.py build KIND OUT       -> writes a hand-made file

decode is strict: every block must end exactly where the next block (or the
navigation table) begins, the navigation table must end at the end of the
file, and unknown versions are errors.  Errors go to stderr, exit status 1.

Layout (all little-endian, no padding):
  header   : 10 bytes "TESK FILE\\0", u16 architecture word (8), u8 version,
             u64 navigation offset (format version >= 1 only)
  nav table: u16 n, n x (u32 name length, name, u8 block version, u64 offset)
  strings  : u32 byte length + bytes
"""

import json
import math
import struct
import sys

MAGIC = b"TESK FILE\x00"
LOWEST_DOUBLE_BITS = 0xFFEFFFFFFFFFFFFF

# Element sizes of the property data type codes.
DATA_TYPE_SIZES = {1: 4, 2: 12, 3: 8, 4: 12, 5: 16}


class FormatError(Exception):
    pass


class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise FormatError("truncated: need %d bytes at %d, file has %d" % (n, self.pos, len(self.data)))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def f32s(self, count):
        return list(struct.unpack("<%df" % count, self.take(4 * count)))

    def f64_bits(self):
        return struct.unpack("<Q", self.take(8))[0]

    def string(self):
        # Texts end at their first zero byte; they are UTF-8 in practice.
        n = self.u32()
        raw = self.take(n).split(b"\x00", 1)[0]
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("latin-1")


def json_float(x):
    # JSON has no NaN/inf; spell them so the C++ side can compare.
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x


def read_basis(r):
    version = r.u8()
    if version > 1:
        raise FormatError("basis record version %d" % version)
    out = {"basis_version": version}
    if version == 1:
        out["id"] = r.string()
    out["up"] = r.u8()
    out["forward"] = r.u8()
    out["handedness"] = r.u8()
    return out


def read_space(r):
    out = read_basis(r)
    sv = r.u8()
    if sv > 2:
        raise FormatError("space record version %d" % sv)
    out["space_version"] = sv
    if sv == 0:
        out["id"] = r.string()
    out["units"] = r.u8()
    if sv == 2:
        out["category"] = r.u8()
    return out


def decode_point_cloud(r, version):
    if version > 1:
        raise FormatError("PointCloudDataBlock version %d" % version)
    n = r.u32()
    k = r.u64()
    if k > 10000:
        raise FormatError("implausible property count %d" % k)
    records = []
    for _ in range(k):
        name = r.string()
        dtype = r.u32()
        size = r.u64()
        records.append({"name": name, "data_type": dtype, "element_size": size})
    for rec in records:
        raw = r.take(n * rec["element_size"])
        if rec["data_type"] in DATA_TYPE_SIZES and rec["element_size"] % 4 == 0:
            rec["values"] = [json_float(v) for v in struct.unpack("<%df" % (len(raw) // 4), raw)]
        else:
            rec["hex"] = raw.hex()
    out = {"point_count": n, "properties": records}
    if version >= 1:
        flag = r.u8()
        if flag not in (0, 1):
            raise FormatError("space flag %d" % flag)
        out["space"] = read_space(r) if flag == 1 else None
    return out


def decode_scan(r, version):
    if version > 3:
        raise FormatError("ScanDataBlock version %d" % version)
    out = {"points_block": r.u64()}
    n = r.u32()
    out["point_count"] = n
    out["width"] = r.u32()
    out["height"] = r.u32()
    if version >= 3:
        bits = r.f64_bits()
        if bits == LOWEST_DOUBLE_BITS:
            out["timestamp"] = None
        else:
            out["timestamp"] = json_float(struct.unpack("<d", struct.pack("<Q", bits))[0])
            out["timestamp_bits"] = "%016x" % bits
    else:
        out["timestamp"] = None
    if version >= 2:
        out["camera_basis_definition"] = read_basis(r)
    else:
        out["camera_basis_definition"] = {"id": "TESK Camera", "up": 1, "forward": 5, "handedness": 1}
    cam = r.f32s(21)
    out["camera_basis"] = [json_float(v) for v in cam[0:9]]
    out["camera_position"] = [json_float(v) for v in cam[9:12]]
    out["intrinsics"] = [json_float(v) for v in cam[12:16]]
    d = cam[16:21]
    if version == 0:
        # stored as d0, d1, d3, d4, d2
        d = [d[0], d[1], d[4], d[2], d[3]]
    out["distortion"] = [json_float(v) for v in d]
    coords = struct.unpack("<%dI" % (2 * n), r.take(8 * n))
    out["coords"] = [[coords[2 * i], coords[2 * i + 1]] for i in range(n)]
    return out


def decode_mesh(r, version):
    if version != 0:
        raise FormatError("MeshDataBlock version %d" % version)
    flags = r.u8()
    out = {"flags": flags}
    if flags & 0x01:
        out["vertex_block"] = r.u64()
    if flags & 0x04:
        out["triangulation_block"] = r.u64()
    if flags & 0x08:
        out["material_block"] = r.u64()
    return out


def decode_triangulation(r, version):
    if version != 0:
        raise FormatError("TriangulationDataBlock version %d" % version)
    m = r.u32()
    return {"index_count": m, "indices": list(struct.unpack("<%dI" % m, r.take(4 * m)))}


def decode_material(r, version):
    if version != 0:
        raise FormatError("MaterialDataBlock version %d" % version)
    out = {}
    for key in ("ambient", "diffuse", "specular"):
        out[key] = list(r.take(4))
    out["shininess"] = r.u32()
    out["textures"] = [r.string(), r.string(), r.string()]
    return out


DECODERS = {
    "PointCloudDataBlock": decode_point_cloud,
    "ScanDataBlock": decode_scan,
    "MeshDataBlock": decode_mesh,
    "TriangulationDataBlock": decode_triangulation,
    "MaterialDataBlock": decode_material,
}


def decode(data):
    r = Reader(data)
    magic = r.take(10)
    if magic != MAGIC:
        raise FormatError("bad magic %r" % magic)
    arch = r.u16()
    if arch != 8:
        raise FormatError("architecture word %d" % arch)
    version = r.u8()
    if version > 1:
        raise FormatError("format version %d" % version)
    header = {"architecture": arch, "version": version}
    if version >= 1:
        nav = r.u64()
        if nav == 0:
            raise FormatError("navigation offset is 0 (file never closed)")
        header["navigation_offset"] = nav
    else:
        nav = 13
    if nav > len(data):
        raise FormatError("navigation offset %d past end %d" % (nav, len(data)))
    header["data_start"] = r.pos

    t = Reader(data, nav)
    count = t.u16()
    entries = []
    for _ in range(count):
        name = t.string()
        bversion = t.u8()
        offset = t.u64()
        entries.append({"type": name, "version": bversion, "offset": offset})
    if version >= 1:
        if t.pos != len(data):
            raise FormatError("navigation table ends at %d, file at %d" % (t.pos, len(data)))
        blocks_start, blocks_end = header["data_start"], nav
    else:
        # Version 0: the table sits right after the header, blocks follow it.
        blocks_start, blocks_end = t.pos, len(data)

    # Per-type identifiers are positions among entries of the same name.
    per_type = {}
    for e in entries:
        e["id"] = per_type.get(e["type"], 0)
        per_type[e["type"]] = e["id"] + 1

    # Blocks are contiguous, in entry order, from the end of the header to
    # the navigation table.
    expected = blocks_start
    for i, e in enumerate(entries):
        if e["offset"] != expected:
            raise FormatError("block %d starts at %d, expected %d" % (i, e["offset"], expected))
        decoder = DECODERS.get(e["type"])
        if decoder is None:
            raise FormatError("unknown block type %r" % e["type"])
        br = Reader(data, e["offset"])
        e["body"] = decoder(br, e["version"])
        e["end"] = br.pos
        expected = br.pos
    if expected != blocks_end:
        raise FormatError("last block ends at %d, expected %d" % (expected, blocks_end))
    return {"header": header, "entries": entries, "file_size": len(data)}


# ---------------------------------------------------------------- building

def p_string(s):
    raw = s.encode("utf-8")
    return struct.pack("<I", len(raw)) + raw


def basis_record(ident, up, forward, hand):
    return b"\x01" + p_string(ident) + bytes([up, forward, hand])


def space_record(ident, up, forward, hand, units, category):
    return basis_record(ident, up, forward, hand) + bytes([2, units, category])


def point_cloud_body(version, positions, extra=(), space=None):
    n = len(positions)
    props = [("positions", 2, 12, b"".join(struct.pack("<3f", *p) for p in positions))]
    props.extend(extra)
    body = struct.pack("<IQ", n, len(props))
    for name, dtype, size, _ in props:
        body += p_string(name) + struct.pack("<IQ", dtype, size)
    for _, _, _, raw in props:
        body += raw
    if version >= 1:
        body += b"\x00" if space is None else b"\x01" + space
    return body


def scan_body(version, points_block, width, height, coords, timestamp=None,
              basis=None, matrix=None, position=(0, 0, 0), intr=(0, 0, 0, 0), stored_dist=(0, 0, 0, 0, 0)):
    body = struct.pack("<QIII", points_block, len(coords), width, height)
    if version >= 3:
        if timestamp is None:
            body += struct.pack("<Q", LOWEST_DOUBLE_BITS)
        else:
            body += struct.pack("<d", timestamp)
    if version >= 2:
        body += basis if basis is not None else basis_record("TESK Camera", 1, 5, 1)
    if matrix is None:
        matrix = (1, 0, 0, 0, 1, 0, 0, 0, 1)
    body += struct.pack("<9f", *matrix)
    body += struct.pack("<3f", *position)
    body += struct.pack("<4f", *intr)
    body += struct.pack("<5f", *stored_dist)
    for x, y in coords:
        body += struct.pack("<II", x, y)
    return body


def container(blocks, version=1, magic=MAGIC, arch=8, close=True):
    """blocks: list of (type name, block version, body bytes)."""
    out = bytearray(magic + struct.pack("<HB", arch, version))
    offset_field = None
    if version >= 1:
        offset_field = len(out)
        out += b"\x00" * 8
    entries = []
    for name, bversion, body in blocks:
        entries.append((name, bversion, len(out)))
        out += body
    if not close:
        return bytes(out)
    nav = len(out)
    out += struct.pack("<H", len(entries))
    for name, bversion, offset in entries:
        out += p_string(name) + struct.pack("<BQ", bversion, offset)
    if offset_field is not None:
        out[offset_field:offset_field + 8] = struct.pack("<Q", nav)
    return bytes(out)


def build_scan(scan_version, pc_version=1):
    positions = [(0.5, 1.5, 2.5), (-1.0, 0.0, 1.0), (3.0, 2.0, 1.0)]
    coords = [(0, 0), (2, 1), (1, 1)]
    pc = point_cloud_body(pc_version, positions)
    sc = scan_body(scan_version, 0, 3, 2, coords,
                   matrix=(0, 1, 0, -1, 0, 0, 0, 0, 1), position=(10, 20, 30),
                   intr=(100, 101, 50, 40), stored_dist=(1, 2, 3, 4, 5))
    return container([("PointCloudDataBlock", pc_version, pc), ("ScanDataBlock", scan_version, sc)])


def build(kind):
    good_cloud = point_cloud_body(1, [(1, 2, 3), (4, 5, 6)])
    if kind == "scan-v0":
        return build_scan(0)
    if kind == "scan-v1":
        return build_scan(1)
    if kind == "scan-v2":
        return build_scan(2)
    if kind == "cloud-v0-format-v0":
        # Format version 0: no offset field, table right after the 13 header
        # bytes, blocks after the table.
        head = MAGIC + struct.pack("<HB", 8, 0)
        name = "PointCloudDataBlock"
        table_len = 2 + 4 + len(name) + 1 + 8
        body = point_cloud_body(0, [(1, 2, 3), (4, 5, 6)],
                                extra=[("intensities", 1, 4, struct.pack("<2f", 0.25, 0.75))])
        table = struct.pack("<H", 1) + p_string(name) + struct.pack("<BQ", 0, len(head) + table_len)
        return head + table + body
    if kind == "bad-magic-tenth-byte":
        return container([("PointCloudDataBlock", 1, good_cloud)], magic=b"TESK FILE!")
    if kind == "bad-architecture":
        return container([("PointCloudDataBlock", 1, good_cloud)], arch=4)
    if kind == "bad-version":
        return container([("PointCloudDataBlock", 1, good_cloud)], version=2)
    if kind == "never-closed":
        return container([("PointCloudDataBlock", 1, good_cloud)], close=False)
    if kind == "unknown-block":
        return container([("FutureDataBlock", 0, b"\x01\x02\x03"), ("PointCloudDataBlock", 1, good_cloud)])
    if kind == "scan-version-4":
        return container([("PointCloudDataBlock", 1, good_cloud), ("ScanDataBlock", 4, b"")])
    if kind == "scan-repeated-cell":
        pc = point_cloud_body(1, [(1, 2, 3), (4, 5, 6)])
        sc = scan_body(3, 0, 2, 2, [(1, 1), (1, 1)])
        return container([("PointCloudDataBlock", 1, pc), ("ScanDataBlock", 3, sc)])
    if kind == "cloud-float-normals":
        # "normals" stored as one float per point, as a foreign writer (or the
        # public AddProperty with DataType Float) may leave it.
        pc = point_cloud_body(1, [(1, 2, 3), (4, 5, 6), (-1, 0, 2)],
                              extra=[("normals", 1, 4, struct.pack("<3f", 0.5, -0.25, 2.0))])
        return container([("PointCloudDataBlock", 1, pc)])
    if kind == "two-meshes-first-unreadable":
        # Two meshes over two vertex clouds; the first names vertex block 7,
        # which the file does not hold, so only the second can be read.
        clouds = [("PointCloudDataBlock", 1, point_cloud_body(1, [(1, 2, 3), (4, 5, 6), (7, 8, 9)])),
                  ("PointCloudDataBlock", 1, point_cloud_body(1, [(0, 0, 1), (0, 1, 0), (1, 0, 0)]))]
        meshes = [("MeshDataBlock", 0, struct.pack("<BQ", 0x01, 7)),
                  ("MeshDataBlock", 0, struct.pack("<BQ", 0x01, 1))]
        return container(clouds + meshes)
    raise SystemExit("unknown kind " + kind)


def main(argv):
    if len(argv) == 3 and argv[1] == "decode":
        with open(argv[2], "rb") as f:
            data = f.read()
        try:
            result = decode(data)
        except FormatError as e:
            sys.stderr.write("format error: %s\n" % e)
            return 1
        json.dump(result, sys.stdout)
        sys.stdout.write("\n")
        return 0
    if len(argv) == 4 and argv[1] == "build":
        data = build(argv[2])
        with open(argv[3], "wb") as f:
            f.write(data)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
