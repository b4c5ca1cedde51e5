"""Prints the face count and vertex positions of the first Geometry of a
binary FBX file, read straight from the documented node-record layout, so
the writer's output is checked without the library that wrote it."""
import struct
import sys
import zlib

MAGIC = b"Kaydara FBX Binary  \x00\x1a\x00"


def read_property(data, pos):
    code = chr(data[pos])
    pos += 1
    scalars = {"Y": "<h", "C": "<?", "I": "<i", "F": "<f", "D": "<d", "L": "<q"}
    if code in scalars:
        size = struct.calcsize(scalars[code])
        return struct.unpack_from(scalars[code], data, pos)[0], pos + size
    if code in "fdlib":
        length, encoding, compressed = struct.unpack_from("<III", data, pos)
        pos += 12
        raw = data[pos:pos + compressed]
        if encoding == 1:
            raw = zlib.decompress(raw)
        fmt = {"f": "f", "d": "d", "l": "q", "i": "i", "b": "?"}[code]
        return list(struct.unpack("<%d%s" % (length, fmt), raw)), pos + compressed
    if code in "SR":
        (length,) = struct.unpack_from("<I", data, pos)
        return data[pos + 4:pos + 4 + length], pos + 4 + length
    raise ValueError("unknown property type %r" % code)


def read_node(data, pos, wide):
    if wide:
        end, count, _ = struct.unpack_from("<QQQ", data, pos)
        pos += 24
    else:
        end, count, _ = struct.unpack_from("<III", data, pos)
        pos += 12
    name_length = data[pos]
    name = data[pos + 1:pos + 1 + name_length].decode("latin-1")
    pos += 1 + name_length
    if end == 0:
        return None, pos
    properties = []
    for _ in range(count):
        value, pos = read_property(data, pos)
        properties.append(value)
    children = []
    sentinel = 25 if wide else 13
    while pos < end - sentinel or (pos < end and end - pos > sentinel):
        child, pos = read_node(data, pos, wide)
        if child is None:
            break
        children.append(child)
    return (name, properties, children), end


def find(node, name):
    if node[0] == name:
        return node
    for child in node[2]:
        hit = find(child, name)
        if hit:
            return hit
    return None


def main(path):
    data = open(path, "rb").read()
    assert data.startswith(MAGIC), "not a binary FBX file"
    version = struct.unpack_from("<I", data, 23)[0]
    wide = version >= 7500
    pos = 27
    roots = []
    while pos < len(data):
        node, pos = read_node(data, pos, wide)
        if node is None:
            break
        roots.append(node)
    top = ("", [], roots)
    geometry = find(top, "Geometry")
    vertices = find(geometry, "Vertices")[1][0]
    indices = find(geometry, "PolygonVertexIndex")[1][0]
    # The last index of each polygon is stored as its bitwise complement.
    print("faces", sum(1 for i in indices if i < 0))
    for i in range(0, len(vertices), 3):
        print("v", *vertices[i:i + 3])


if __name__ == "__main__":
    main(sys.argv[1])
