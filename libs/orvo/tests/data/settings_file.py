#!/usr/bin/python3
"""Settings files through Python's struct, independent of the framework's code.
  settings_file.py pack <path> <format> <cut> <values...>   writes struct.pack(format, values), cut to
                                                            <cut> bytes unless <cut> is -1
  settings_file.py unpack <path> <format>                   prints the fields, floats as repr of the float
  settings_file.py sensitivity <value>                      the stored value read into the controller and
                                                            written back, in 32-bit float arithmetic"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def value(text):
    try:
        return int(text)
    except ValueError:
        return float(text)


command = sys.argv[1]
if command == "pack":
    data = struct.pack(sys.argv[3], *[value(v) for v in sys.argv[5:]])
    cut = int(sys.argv[4])
    with open(sys.argv[2], "wb") as f:
        f.write(data if cut < 0 else data[:cut])
elif command == "unpack":
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    print(" ".join(repr(v) for v in struct.unpack(sys.argv[3], data)))
elif command == "sensitivity":
    span, base = f32(1.5999999), f32(0.2)
    stored = f32(float(sys.argv[2]))
    controller = f32(f32(stored * span) + base)
    back = f32(f32(controller - base) / span)
    print(repr(controller), repr(back))
