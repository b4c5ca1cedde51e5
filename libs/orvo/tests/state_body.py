#!/usr/bin/python3
"""Decodes a gadget state file field by field, independently of the C++ readers.

    /usr/bin/python3 state_body.py <kind> <file>

Prints one line per field, "name v1 v2 ...", floats as repr. Exits 1 with a
message when the file's length is not the body's. Kinds:

  geometry    GeometryResourceState<N>.bin, 140 bytes
  pointcloud  PointCloudResourceState<N>.bin, 132 bytes
  scan        ScanResourceState<N>.bin, 144 bytes
  image       ImageResourceState<N>.bin, 101 bytes
  skeleton    SkeletonResourceState<N>.bin, 99 bytes

Each table lists (name, struct format) in file order, little-endian, no
padding between fields ("x" bytes are padding inside a record and are shown
as their values so a test can see them).
"""
import struct
import sys

# The style base record: version 1, visible, transform (position, rotation
# quaternion x y z w, scale).
STYLE_BASE = [
    ("style_version", "I"),
    ("visible", "B"),
    ("position", "3f"),
    ("rotation", "4f"),
    ("scale", "3f"),
]

# The material record as it lies in memory: colour, specular, shininess,
# metallic and lighting each followed by three padding bytes.
MATERIAL = [
    ("material_color", "3f"),
    ("material_specular", "f"),
    ("material_shininess", "f"),
    ("material_metallic", "B"),
    ("material_padding0", "3B"),
    ("material_lighting", "B"),
    ("material_padding1", "3B"),
]

GEOMETRY = (
    [("gadget_version", "I")]
    + STYLE_BASE
    + [("geometry_style_version", "I")]
    + MATERIAL
    + [
        ("cull_back_facing", "B"),
        ("point_size", "f"),
        ("color_source", "i"),
        ("show_normals", "B"),
        ("normals_length", "f"),
        ("normals_color", "3f"),
        ("normal_source", "i"),
        ("wire_color", "3f"),
        ("wire_thickness", "f"),
        ("render_mode", "i"),
        ("use_matcap", "B"),
        ("matcap_version", "I"),
        ("matcap_index", "i"),
    ]
)

POINTCLOUD = (
    [("gadget_version", "I")]
    + STYLE_BASE
    + [("point_style_version", "I")]
    + MATERIAL
    + [
        ("cull_back_facing", "B"),
        ("point_size", "f"),
        ("style_color_source", "I"),
        ("show_normals", "B"),
        ("normals_length", "f"),
        ("normals_color", "3f"),
        ("use_matcap", "B"),
        ("section_version", "I"),
        ("color_source", "i"),
        ("color_property", "i"),
        ("data_property", "i"),
        ("correction", "f"),
        ("color_map", "i"),
    ]
)

SCAN = POINTCLOUD + [
    ("scan_version", "I"),
    ("image_data_source", "i"),
    ("preview_position", "i"),
]

# The image style record: fit, keep aspect and nearest come in this order,
# which is not the order of the style's fields.
IMAGE = (
    [("gadget_version", "I")]
    + STYLE_BASE
    + [
        ("image_style_version", "I"),
        ("fit_to_viewport", "B"),
        ("keep_aspect_ratio", "B"),
        ("nearest_filtering", "B"),
        ("mirror_x", "B"),
        ("mirror_y", "B"),
        ("channels", "4B"),
        ("offsets", "4f"),
        ("multipliers", "4f"),
        ("color_transformation", "B"),
        ("placement_by_transform", "B"),
        ("section_version", "I"),
        ("color_transformation_row", "B"),
    ]
)

# The skeleton style record: basis before joints, then the render mode.
SKELETON = (
    [("gadget_version", "I")]
    + STYLE_BASE
    + [("skeleton_style_version", "I")]
    + MATERIAL
    + [
        ("show_basis", "B"),
        ("show_joints", "B"),
        ("render_mode", "I"),
        ("section_version", "I"),
        ("animation_time", "f"),
        ("posing_mode", "i"),
    ]
)

KINDS = {"geometry": GEOMETRY, "pointcloud": POINTCLOUD, "scan": SCAN, "image": IMAGE, "skeleton": SKELETON}


def size(table):
    return sum(struct.calcsize("<" + fmt) for _, fmt in table)


def decode(table, data):
    offset = 0
    fields = []
    for name, fmt in table:
        values = struct.unpack_from("<" + fmt, data, offset)
        offset += struct.calcsize("<" + fmt)
        fields.append((name, values))
    return fields


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in KINDS:
        sys.exit("usage: state_body.py {" + ",".join(KINDS) + "} <file>")
    table = KINDS[sys.argv[1]]
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    if len(data) != size(table):
        sys.exit("body is %d bytes, expected %d" % (len(data), size(table)))
    for name, values in decode(table, data):
        print(name, " ".join(repr(v) for v in values))


if __name__ == "__main__":
    main()
