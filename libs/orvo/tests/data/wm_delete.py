#!/usr/bin/python3
"""Asks an X window to close the way a window manager does: a WM_PROTOCOLS
client message carrying WM_DELETE_WINDOW. Usage: wm_delete.py <window id>"""
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1], 0))
protocols, delete = d.intern_atom("WM_PROTOCOLS"), d.intern_atom("WM_DELETE_WINDOW")
message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
window.send_event(message, event_mask=0)
# A round trip, not a flush: the server drops a client whose connection has
# hung up without reading what is still queued on it, so a busy server that
# reads the request only after this process has exited would lose it.
d.sync()
