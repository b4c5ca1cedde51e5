"""Checks exported frame PLY files against the frame's raw maps.

A reader of its own, written from the PLY format (header lines, a numpy
structured dtype for a binary body, split lines for ascii), and Open3D's
read_point_cloud as a second reader of each binary file. The expected
elements are built here from the raw maps the test dumped, following the data
model of the export.

Usage: frame_ply_check.py CASE_FOLDER...
Each folder holds meta.txt and the raw maps (<name>.raw). Prints one line per
problem and "checked N files" at the end; exit status 1 on any problem.
"""
import math
import os
import sys

import numpy as np

TYPES = {"char": "i1", "uchar": "u1", "short": "i2", "ushort": "u2", "int": "i4", "uint": "u4",
         "float": "f4", "double": "f8", "int8": "i1", "uint8": "u1", "int16": "i2", "uint16": "u2",
         "int32": "i4", "uint32": "u4", "float32": "f4", "float64": "f8"}

MAPS = {"pointcloud": ("f4", 3), "normals": ("f4", 3), "depth": ("f4", 1), "confidence": ("f4", 1),
        "texture": ("f4", 1), "rgb": ("u2", 3), "event": ("f4", 1)}

problems = []


def problem(case, text):
    problems.append(f"{case}: {text}")


def read_ply(path):
    with open(path, "rb") as f:
        data = f.read()
    marker = b"end_header\n"
    end = data.index(marker) + len(marker)
    header = data[:end].decode("ascii").split("\n")[:-1]
    fmt, infos, elements = None, [], []
    for line in header:
        words = line.split()
        if words[0] == "format":
            fmt = words[1]
        elif words[0] == "obj_info":
            infos.append(line[len("obj_info "):])
        elif words[0] == "element":
            elements.append((words[1], int(words[2]), []))
        elif words[0] == "property":
            elements[-1][2].append((words[2], words[1]))
    body = data[end:]
    values = {}
    if fmt == "binary_little_endian":
        offset = 0
        for name, count, props in elements:
            dtype = np.dtype([(p, "<" + TYPES[t]) for p, t in props])
            values[name] = np.frombuffer(body, dtype=dtype, count=count, offset=offset)
            offset += dtype.itemsize * count
        if offset != len(body):
            raise ValueError(f"body has {len(body)} bytes, the header promises {offset}")
    elif fmt == "ascii":
        lines = body.decode("ascii").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        at = 0
        for name, count, props in elements:
            dtype = np.dtype([(p, TYPES[t]) for p, t in props])
            rows = []
            for line in lines[at:at + count]:
                words = line.split()
                if len(words) != len(props):
                    raise ValueError(f"row of {name} has {len(words)} values")
                rows.append(tuple(float(w) if TYPES[t][0] == "f" else int(w)
                                  for w, (_, t) in zip(words, props)))
            if len(rows) != count:
                raise ValueError(f"{name}: {len(rows)} rows, {count} declared")
            values[name] = np.array(rows, dtype=dtype)
            at += count
        if at != len(lines):
            raise ValueError(f"{len(lines) - at} lines after the last element")
    else:
        raise ValueError(f"format {fmt}")
    return header, fmt, infos, elements, values


def texture_scale(grey):
    """The texture statistic: a regular sample of about 10 000 pixels."""
    h, w = grey.shape
    ratio = w / h
    col_step = max(1, w // max(1, math.floor(math.sqrt(ratio * 10000))))
    row_step = max(1, h // max(1, math.floor(math.sqrt(10000 / ratio))))
    samples = grey[0:h:row_step, 0:w:col_step].ravel()
    samples = np.sort(samples[np.isfinite(samples)])
    n = len(samples)
    if n <= 10:
        return 1.0
    v = float(samples[n - n // 98 - 1])
    return 1.0 if not v > 0 else 255.0 / v * 0.9


def grey_of(rgb):
    r, g, b = (rgb[..., i].astype(np.float32) for i in range(3))
    return np.float32(0.2989) * r + np.float32(0.587) * g + np.float32(0.114) * b


def read_meta(folder):
    meta = {"flag": {}, "map": {}, "ply": []}
    with open(os.path.join(folder, "meta.txt")) as f:
        for line in f:
            words = line.split()
            key = words[0]
            if key == "flag":
                meta["flag"][words[1]] = words[2] == "1"
            elif key == "map":
                meta["map"][words[1]] = (int(words[2]), int(words[3]))
            elif key == "ply":
                meta["ply"].append(line[4:].rstrip("\n"))
            else:
                meta[key] = words[1:]
    maps = {}
    for name, (rows, cols) in meta["map"].items():
        kind, channels = MAPS[name]
        raw = np.fromfile(os.path.join(folder, name + ".raw"), dtype=kind)
        maps[name] = raw.reshape((rows, cols, channels) if channels > 1 else (rows, cols))
    return meta, maps


def expected(meta, maps):
    """(element name, [(property, type)], structured array) in file order."""
    flag = meta["flag"]
    w, h = (int(v) for v in meta["resolution"])
    has = lambda name: name in maps

    unordered = flag["unordered"] and (has("depth") or has("pointcloud"))
    if unordered:
        if has("depth"):
            valid = maps["depth"] > 0
        else:
            p = maps["pointcloud"]
            valid = ~((p[..., 0] == 0) & (p[..., 1] == 0) & (p[..., 2] == 0))
    else:
        valid = np.ones((h, w), dtype=bool)

    colour_source = "rgb" if flag["texture"] and has("rgb") else "texture"
    scale = 1.0
    if flag["normalize"] and has(colour_source):
        source = maps[colour_source]
        scale = texture_scale(grey_of(source) if colour_source == "rgb" else source)
    if "expect_scale" in meta and scale != float(meta["expect_scale"][0]):
        problems.append(f"scale {scale}, the test expects {meta['expect_scale'][0]}")

    columns = []  # (name, type, values over the valid pixels)
    pick = lambda a: a[valid]
    if flag["pointCloud"] and has("pointcloud"):
        for i, n in enumerate("xyz"):
            columns.append((n, "float", pick(maps["pointcloud"][..., i])))
    if flag["normals"] and has("normals"):
        for i, n in enumerate(("nx", "ny", "nz")):
            columns.append((n, "float", pick(maps["normals"][..., i])))
    if flag["texture"] and has("rgb"):
        rgb = maps["rgb"]
        for i, n in enumerate(("red", "green", "blue")):
            columns.append((n, "uchar", pick(np.trunc(np.minimum(255.0, rgb[..., i].astype(np.float64) * scale)))))
        for i, n in enumerate(("Texture32Red", "Texture32Green", "Texture32Blue")):
            columns.append((n, "float", pick(rgb[..., i].astype(np.float32))))
    elif flag["texture"] and has("texture"):
        t = maps["texture"]
        g = np.minimum(255.0, t.astype(np.float64) * scale)
        g = np.where(np.isnan(g), 0.0, g)
        g = np.trunc(np.maximum(g, -2147483648.0)).astype(np.int64) & 0xFF
        for n in ("red", "green", "blue"):
            columns.append((n, "uchar", pick(g)))
        columns.append(("Texture32", "float", pick(t)))
    for name, prop, asked in (("depth", "Depth32", "depthMap"), ("confidence", "Confidence32", "confidenceMap"),
                              ("event", "Event32", "eventMap")):
        if flag[asked] and has(name):
            columns.append((prop, "float", pick(maps[name])))

    count = int(valid.sum())
    result = []

    def element(name, cols, rows):
        dtype = np.dtype([(n, TYPES[t]) for n, t, _ in cols])
        array = np.zeros(rows, dtype=dtype)
        for n, t, v in cols:
            array[n] = v
        result.append((name, [(n, t) for n, t, _ in cols], array))

    element("vertex", columns, count)
    if flag["frameParameters"]:
        pose = [float(v) for v in meta["pose"]]
        names = ["view_px", "view_py", "view_pz", "x_axisx", "x_axisy", "x_axisz", "y_axisx", "y_axisy",
                 "y_axisz", "z_axisx", "z_axisy", "z_axisz"]
        element("camera", [(n, "float", v) for n, v in zip(names, pose)], 1)
        index, start, duration, computation, transfer, scans = meta["params"]
        element("quren_frame_params", [
            ("frame_width", "uint32", w), ("frame_height", "uint32", h), ("frame_index", "uint32", int(index)),
            ("frame_start_time", "float", float(start)), ("frame_duration", "float", float(duration)),
            ("frame_computation_duration", "float", float(computation)),
            ("frame_transfer_duration", "float", float(transfer)),
            ("total_scan_count", "int32", np.int64(int(scans)).astype(np.uint32).astype(np.int32))], 1)
        if meta["source"][0] == "narrow":
            rows, cols = int(meta["camera_matrix"][0]), int(meta["camera_matrix"][1])
            cm = [float(v) for v in meta["camera_matrix"][2:]][:rows * cols]
            dm = [float(v) for v in meta.get("distortion", [])]
            res = [w, h]
            binning = [float(v) for v in meta["binning"]]
        else:
            cm = [float(v) for v in meta.get("list_cm", [])]
            dm = [float(v) for v in meta.get("list_dm", [])]
            res = [float(v) for v in meta.get("list_res", [])]
            binning = [float(v) for v in meta.get("list_bin", [])]
        if dm:
            dm = dm + [0.0] * (14 - len(dm))
        for name, prefix, values in (("camera_matrix", "cm", cm), ("distortion_matrix", "dm", dm)):
            if values:
                element(name, [(f"{prefix}{i}", "float", v) for i, v in enumerate(values)], 1)
        for name, props, values in (("camera_resolution", ("width", "height"), res),
                                    ("frame_binning", ("horizontal", "vertical"), binning)):
            if values:
                element(name, [(p, "float", v) for p, v in zip(props, values)], 1)
    description = (f"Tarvesko PLY PointCloud (Width = {w}; Height = {h}"
                   + ("; Unordered" if unordered else "Ordered") + ")")
    return description, result


def same(a, b):
    a = np.asarray(a)
    b = np.asarray(b)
    if a.shape != b.shape:
        return False
    if a.dtype.kind == "f" or b.dtype.kind == "f":
        a64, b64 = a.astype(np.float64), b.astype(np.float64)
        return bool(np.all((a64 == b64) | (np.isnan(a64) & np.isnan(b64))))
    return bool(np.array_equal(a, b))


def check_open3d(case, path, vertex):
    names = vertex.dtype.names
    if "x" not in names:
        return
    import open3d as o3d
    cloud = o3d.io.read_point_cloud(path, format="ply")
    checks = [("points", ("x", "y", "z"), 1.0)]
    if "nx" in names:
        checks.append(("normals", ("nx", "ny", "nz"), 1.0))
    if "red" in names:
        checks.append(("colors", ("red", "green", "blue"), 255.0))
    for attribute, props, factor in checks:
        got = np.asarray(getattr(cloud, attribute))
        want = np.stack([vertex[p].astype(np.float64) for p in props], axis=1) / factor
        if got.shape != want.shape or not np.allclose(got, want, rtol=1e-6, atol=1e-7, equal_nan=True):
            problem(case, f"Open3D {attribute} differ in {path}")


def check(folder):
    case = os.path.basename(folder)
    meta, maps = read_meta(folder)
    description, elements = expected(meta, maps)
    checked = 0
    for path in meta["ply"]:
        try:
            header, fmt, infos, declared, values = read_ply(path)
        except (ValueError, OSError) as error:
            problem(case, f"{path}: {error}")
            continue
        checked += 1
        want_format = "binary_little_endian" if fmt == "binary_little_endian" else "ascii"
        if infos != [description]:
            problem(case, f"obj_info {infos}, expected [{description}]")
        got_layout = [(n, c, props) for n, c, props in declared]
        want_layout = [(n, len(a), props) for n, props, a in elements]
        if got_layout != want_layout:
            problem(case, f"{want_format} layout {got_layout}\n  expected {want_layout}")
            continue
        for name, props, array in elements:
            for prop, _ in props:
                if not same(values[name][prop], array[prop]):
                    bad = np.nonzero(~((values[name][prop] == array[prop])))[0][:5]
                    problem(case, f"{want_format} {name}.{prop} differs at rows {list(bad)}: "
                                  f"{values[name][prop][bad]} vs {array[prop][bad]}")
        if fmt == "binary_little_endian":
            check_open3d(case, path, values["vertex"])
    return checked


total = sum(check(folder) for folder in sys.argv[1:])
for line in problems:
    print(line)
print(f"checked {total} files")
sys.exit(1 if problems else 0)
