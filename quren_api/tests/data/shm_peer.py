#!/usr/bin/python3
"""An independent peer of the shared-memory channels, written from the byte
layout of a channel block and a packet, not from the C++ headers.

Object names: "Local\\" + N is /dev/shm/tav.<euid>.N for memory and the POSIX
semaphore /tav.<euid>.N for the semaphores N_Empty and N_Full.

  read N COUNT         take COUNT blocks from channel N, one JSON line each
  write N BLOCK...     write blocks TAG:VERSION:KIND:SEQ:PART:TOTAL:TEXT
  counts N             the semaphore counts of channel N
"""
import ctypes
import hashlib
import json
import mmap
import os
import struct
import sys
import time

BLOCK = 4160
RESERVED = bytes([0xAA]) * 48

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.sem_open.restype = ctypes.c_void_p
libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
libc.sem_post.argtypes = [ctypes.c_void_p]
libc.sem_getvalue.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
libc.sem_clockwait.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]


class Timespec(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]


# Every wait is for the other side to act, which a busy machine may hold up
# for seconds: it fails the test only when it never comes.
PEER_WAIT = 30


def scope():
    """The transport's name scope: TAV_IPC_SCOPE when it is 1 to 16 letters,
    digits, '-' or '_', else none."""
    value = os.environ.get("TAV_IPC_SCOPE", "")
    if not 0 < len(value) <= 16 or not all(c.isascii() and (c.isalnum() or c in "-_") for c in value):
        return ""
    return value + "."


def prefix():
    return "tav.%d.%s" % (os.geteuid(), scope())


def semaphore(name):
    handle = libc.sem_open(("/" + prefix() + name).encode(), 0)
    if handle is None or handle == ctypes.c_void_p(-1).value:
        raise OSError(ctypes.get_errno(), "sem_open " + name)
    return handle


def wait(handle, seconds):
    deadline = time.clock_gettime(time.CLOCK_MONOTONIC) + seconds
    until = Timespec(int(deadline), int((deadline % 1) * 1e9))
    while True:
        if libc.sem_clockwait(handle, time.CLOCK_MONOTONIC, ctypes.byref(until)) == 0:
            return True
        if ctypes.get_errno() != 4:  # EINTR
            return False


def value(handle):
    count = ctypes.c_int(-1)
    libc.sem_getvalue(handle, ctypes.byref(count))
    return count.value


def channel(name):
    fd = os.open("/dev/shm/" + prefix() + name, os.O_RDWR)
    view = mmap.mmap(fd, BLOCK)
    os.close(fd)
    return view, semaphore(name + "_Empty"), semaphore(name + "_Full")


def read(name, count):
    view, empty, full = channel(name)
    view[16:64] = RESERVED
    print("ready", flush=True)
    for _ in range(count):
        if not wait(full, PEER_WAIT):
            print(json.dumps({"error": "timeout"}), flush=True)
            return 1
        tag, version, length = struct.unpack_from("<IIQ", view, 0)
        kind, seq, part, total = struct.unpack_from("<iiQQ", view, 64)
        carried = max(0, min(total - part * 4072, 4072))
        payload = bytes(view[88:88 + carried])
        print(json.dumps({
            "tag": tag, "version": version, "length": length,
            "reserved_untouched": bytes(view[16:64]) == RESERVED,
            "kind": kind, "seq": seq, "part": part, "total": total,
            "sha": hashlib.sha256(payload).hexdigest(),
            "tail_zero": not any(view[88 + carried:64 + 4096]),
        }), flush=True)
        view[16:64] = RESERVED
        libc.sem_post(empty)
    return 0


def write(name, blocks):
    view, empty, full = channel(name)
    for block in blocks:
        tag, version, kind, seq, part, total, text = block.split(":", 6)
        if not wait(empty, PEER_WAIT):
            print("timeout", flush=True)
            return 1
        packet = struct.pack("<iiQQ", int(kind), int(seq), int(part), int(total)) + text.encode()
        packet += bytes(4096 - len(packet))
        struct.pack_into("<IIQ", view, 0, int(tag, 0), int(version), len(text.encode()))
        view[64:64 + 4096] = packet
        libc.sem_post(full)
    # The reader releases the last block too.
    deadline = time.monotonic() + PEER_WAIT
    while value(empty) != 1 and time.monotonic() < deadline:
        time.sleep(0.01)
    print("empty=%d full=%d" % (value(empty), value(full)), flush=True)
    return 0


def counts(name):
    print("empty=%d full=%d" % (value(semaphore(name + "_Empty")), value(semaphore(name + "_Full"))),
          flush=True)
    return 0


if __name__ == "__main__":
    command, name = sys.argv[1], sys.argv[2]
    if command == "read":
        sys.exit(read(name, int(sys.argv[3])))
    if command == "write":
        sys.exit(write(name, sys.argv[3:]))
    sys.exit(counts(name))
