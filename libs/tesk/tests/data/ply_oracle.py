"""Independent PLY reader and writer for the PLY tests, on Open3D.

read <path> <cloud|mesh>: prints "count N", then one line per vertex
  x y z [nx ny nz] [r g b] (colours as bytes), then "faces F" and one line per
  triangle for a mesh.
write <path> <cloud|mesh>: writes a small fixed cloud or mesh in binary and
  prints it in the same form.
"""
import sys

import numpy as np
import open3d as o3d


def dump(points, normals, colors, triangles=None):
    print("count", len(points))
    for i, p in enumerate(points):
        fields = ["%.9g" % v for v in p]
        if len(normals):
            fields += ["%.9g" % v for v in normals[i]]
        if len(colors):
            fields += ["%d" % int(round(v * 255.0)) for v in colors[i]]
        print(" ".join(fields))
    if triangles is not None:
        print("faces", len(triangles))
        for t in triangles:
            print(" ".join("%d" % v for v in t))


def main():
    action, path, kind = sys.argv[1:4]
    if action == "read" and kind == "cloud":
        pc = o3d.io.read_point_cloud(path, format="ply")
        dump(np.asarray(pc.points), np.asarray(pc.normals), np.asarray(pc.colors))
    elif action == "read":
        mesh = o3d.io.read_triangle_mesh(path)
        dump(np.asarray(mesh.vertices), np.asarray(mesh.vertex_normals), np.asarray(mesh.vertex_colors),
             np.asarray(mesh.triangles))
    elif kind == "cloud":
        pc = o3d.geometry.PointCloud()
        rng = np.random.default_rng(7)
        pc.points = o3d.utility.Vector3dVector(rng.uniform(-50, 50, (40, 3)))
        pc.normals = o3d.utility.Vector3dVector(rng.uniform(-1, 1, (40, 3)))
        pc.colors = o3d.utility.Vector3dVector(rng.integers(0, 256, (40, 3)) / 255.0)
        o3d.io.write_point_cloud(path, pc, write_ascii=False)
        dump(np.asarray(pc.points).astype(np.float32), np.asarray(pc.normals).astype(np.float32),
             np.asarray(pc.colors))
    else:
        mesh = o3d.geometry.TriangleMesh.create_box(1.0, 2.0, 3.0)
        o3d.io.write_triangle_mesh(path, mesh, write_ascii=False, write_vertex_normals=False,
                                   write_vertex_colors=False)
        dump(np.asarray(mesh.vertices).astype(np.float32), [], [], np.asarray(mesh.triangles))


main()
