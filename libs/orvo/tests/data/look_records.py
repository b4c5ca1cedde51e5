#!/usr/bin/python3
"""View-area looks in their stored binary form, written and read with struct
alone, from the record layouts (little-endian, packed, each field on its own).

  look_records.py encode OUT   writes one view-area look: version 3, two units, a camera
  look_records.py decode IN    reads a view-area look list ("viewareas.bin") and prints,
                               per look, its position, size and camera, one look per line
  look_records.py units IN     reads the same list and prints, per look, its units as
                               "id:mode:gui:select" separated by blanks, one look per line
  look_records.py options IN   the same list's view options per look: axes, grid mode,
                               grid units, near, far
"""
import struct
import sys


def resource_look(text, mode, gui, select):
    data = text.encode()
    return (struct.pack('<I', 0) + struct.pack('<I', len(data)) + data +
            struct.pack('<B', mode) + struct.pack('<B', gui) + struct.pack('<B', select))


def camera_look(target, position, up, fixed, axis):
    return (struct.pack('<I', 0) + struct.pack('<3f', *target) + struct.pack('<3f', *position) +
            struct.pack('<3f', *up) + struct.pack('<B', fixed) + struct.pack('<3f', *axis))


def encode():
    units = [resource_look('PointCloudResource:scans/a', 1, 1, 1),
             resource_look('MeshResource:b', 2, 0, 0)]
    body = (struct.pack('<I', 3) +
            struct.pack('<4f', 0.5, 10.0, 0.25, -4.0) +   # position
            struct.pack('<4f', 0.5, -20.0, 0.75, 30.0) +  # size
            struct.pack('<B', 0) +                         # axes
            struct.pack('<I', 2) +                         # grid mode
            struct.pack('<f', 0.5) +                       # grid units
            struct.pack('<B', 1) +                         # sidebar-enabled
            struct.pack('<B', 0) +                         # sidebar-visible
            struct.pack('<f', 0.01) +                      # near
            struct.pack('<f', 150.0) +                     # far
            struct.pack('<B', 0) +                         # enable-camera-animator
            struct.pack('<B', 1) +                         # enable-settings
            struct.pack('<Q', len(units)) + b''.join(units) +
            camera_look((1.0, 2.0, 3.0), (4.0, -5.0, 6.5), (0.0, 0.0, 1.0), 1, (1.0, 0.0, 0.0)))
    assert len(body) == 65 + sum(len(u) for u in units) + 53
    return body


def decode(data, what='decode'):
    (count,) = struct.unpack_from('<Q', data, 0)
    offset = 8
    lines = []
    for _ in range(count):
        listed = []
        (version,) = struct.unpack_from('<I', data, offset)
        assert version == 3
        position = struct.unpack_from('<4f', data, offset + 4)
        size = struct.unpack_from('<4f', data, offset + 20)
        view = struct.unpack_from('<BIf', data, offset + 36)
        near_far = struct.unpack_from('<2f', data, offset + 47)
        (units,) = struct.unpack_from('<Q', data, offset + 57)
        offset += 65
        for _ in range(units):
            (length,) = struct.unpack_from('<I', data, offset + 4)
            text = data[offset + 8:offset + 8 + length].decode()
            mode, gui, select = struct.unpack_from('<3B', data, offset + 8 + length)
            listed.append('%s:%d:%d:%d' % (text, mode, gui, select))
            offset += 11 + length
        camera = struct.unpack_from('<I3f3f3fB3f', data, offset)
        offset += 53
        if what == 'units':
            lines.append(' '.join(listed))
        elif what == 'options':
            lines.append(' '.join(repr(v) for v in view + near_far))
        else:
            lines.append(' '.join(repr(v) for v in position + size + camera[1:10]))
    assert offset == len(data)
    return '\n'.join(lines)


if __name__ == '__main__':
    if sys.argv[1] == 'encode':
        with open(sys.argv[2], 'wb') as f:
            f.write(encode())
    else:
        with open(sys.argv[2], 'rb') as f:
            print(decode(f.read(), sys.argv[1]))
