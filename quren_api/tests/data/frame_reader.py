#!/usr/bin/python3
"""Independent reader of published frames, written from the block layouts
alone: reads a producer's index block and its data blocks from /dev/shm by
name (after publication has stopped, so no mutex is taken) and writes, for
every used entry, the raw element bytes of each map and the decoded frame
information.

usage: frame_reader.py PRODUCER OUTDIR

Writes OUTDIR/<key>.kind<k>.bin (the w x h elements, row by row) and
OUTDIR/<key>.info.json (a flat summary of the info JSON); prints one line per
frame: "<key> <block name> <kinds>".
"""
import base64
import json
import mmap
import os
import struct
import sys

import numpy

# kind -> numpy element type of one pixel
ELEMENTS = {
    2: numpy.dtype(('<f4', 3)), 3: numpy.dtype(('<f4', 3)),
    4: numpy.dtype('<f4'), 5: numpy.dtype('<f4'), 6: numpy.dtype('<f4'), 7: numpy.dtype('<f4'),
    8: numpy.dtype(('<u2', 3)), 9: numpy.dtype(('<u2', 3)),
}


def scope():
    """The transport's name scope: TAV_IPC_SCOPE when it is 1 to 16 letters,
    digits, '-' or '_', else none."""
    value = os.environ.get('TAV_IPC_SCOPE', '')
    if not 0 < len(value) <= 16 or not all(c.isascii() and (c.isalnum() or c in '-_') for c in value):
        return ''
    return value + '.'


def shm(name):
    path = '/dev/shm/tav.%d.%s%s' % (os.geteuid(), scope(), name)
    with open(path, 'rb') as f:
        return mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)


def summary(text):
    root = json.loads(text)
    info = root.get('info', {})
    out = {
        'index': info.get('index'),
        'timestamp': info.get('timestamp'),
        'total_scan_count': info.get('total_scan_count'),
        'temperature': info.get('temperature', [])[:9],
        'distortion_coefficients': info.get('distortion_coefficients', []),
        'camera_binning': [info.get('camera_binning', {}).get('w'), info.get('camera_binning', {}).get('h')],
        'balance_rgb': [info.get('balance_rgb', {}).get(k) for k in 'xyz'],
        'sensor_position': [info.get('sensor_position', {}).get(k) for k in 'xyz'],
        'custom_msg': root.get('custom_msg', ''),
        'status_msg': root.get('status_msg', ''),
        'successful': root.get('successful', False),
    }
    matrix = info.get('camera_matrix')
    if matrix:
        raw = base64.b64decode(matrix['d'])
        out['camera_matrix'] = list(numpy.frombuffer(raw, '<f8').astype(float))
    return out


def main():
    producer, outdir = sys.argv[1], sys.argv[2]
    index = shm(producer)
    newest, = struct.unpack_from('<i', index, 12)
    print('newest', newest)
    for i in range(64):
        base = 16 + 280 * i
        if not index[base] & 1:
            break
        key, size = struct.unpack_from('<QQ', index, base + 8)
        name = bytes(index[base + 24:base + 280]).split(b'\0', 1)[0].decode()
        block = shm(name)
        assert len(block) >= size
        block_key, count = struct.unpack_from('<Qi', block, 8)
        kinds = []
        for p in range(count):
            kind, offset, part_size = struct.unpack_from('<i4xQQ', block, 24 + 24 * p)
            data = block[offset:offset + part_size]
            kinds.append(kind)
            if kind == 1:
                text = data.split(b'\0', 1)[0].decode()
                with open(os.path.join(outdir, '%d.info.json' % block_key), 'w') as f:
                    json.dump(summary(text), f)
            elif kind in ELEMENTS:
                w, h = struct.unpack_from('<ii', data, 0)
                pixels = numpy.frombuffer(data, ELEMENTS[kind], w * h, 8).reshape(h, w, -1)
                with open(os.path.join(outdir, '%d.kind%d.bin' % (block_key, kind)), 'wb') as f:
                    f.write(pixels.tobytes())
        print(block_key, name, ' '.join(map(str, kinds)))


if __name__ == '__main__':
    main()
