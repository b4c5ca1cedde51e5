#!/usr/bin/python3
"""Drops files on an X window the way a file manager does: an XDND source
(XdndEnter, XdndPosition, XdndDrop) that answers the target's request for
text/uri-list. Usage: xdnd_drop.py <window id> <path>...  Exit 0 once the
target has said XdndFinished."""
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event

target_id = int(sys.argv[1], 0)
paths = sys.argv[2:]
uri_list = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()

d = display.Display()
root = d.screen().root
source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
atom = lambda name: d.intern_atom(name)
XdndAware, XdndSelection = atom("XdndAware"), atom("XdndSelection")
XdndEnter, XdndPosition, XdndStatus = atom("XdndEnter"), atom("XdndPosition"), atom("XdndStatus")
XdndDrop, XdndFinished, XdndActionCopy = atom("XdndDrop"), atom("XdndFinished"), atom("XdndActionCopy")
uri_type = atom("text/uri-list")
target = d.create_resource_object("window", target_id)

aware = target.get_full_property(XdndAware, Xatom.ATOM)
if aware is None:
    sys.exit("target is not XdndAware")
version = min(5, aware.value[0])

source.set_selection_owner(XdndSelection, X.CurrentTime)


def send(kind, data):
    message = event.ClientMessage(window=target, client_type=kind, data=(32, data))
    target.send_event(message, event_mask=0)
    d.flush()


geometry = target.get_geometry()
origin = target.translate_coords(root, 0, 0)
x, y = -origin.x + geometry.width // 2, -origin.y + geometry.height // 2
send(XdndEnter, [source.id, version << 24, uri_type, 0, 0])
send(XdndPosition, [source.id, 0, (x << 16) | y, X.CurrentTime, XdndActionCopy])

# The target answers from its frame loop, which a loaded machine may hold up
# for seconds.
deadline = time.monotonic() + 60
dropped = False
while time.monotonic() < deadline:
    while d.pending_events():
        e = d.next_event()
        if e.type == X.ClientMessage and e.client_type == XdndStatus and not dropped:
            send(XdndDrop, [source.id, 0, X.CurrentTime, 0, 0])
            dropped = True
        elif e.type == X.SelectionRequest:
            e.requestor.change_property(e.property, e.target, 8, uri_list)
            reply = event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                          target=e.target, property=e.property)
            e.requestor.send_event(reply, event_mask=0)
            d.flush()
        elif e.type == X.ClientMessage and e.client_type == XdndFinished:
            sys.exit(0)
    time.sleep(0.01)
sys.exit("no XdndFinished from the target")
