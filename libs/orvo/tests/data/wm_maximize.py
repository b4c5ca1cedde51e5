#!/usr/bin/python3
"""Asks the window manager to maximise an X window the way a pager does: a
_NET_WM_STATE client message to the root window adding both maximised states.
Usage: wm_maximize.py <window id>"""
import sys

from Xlib import X, display
from Xlib.protocol import event

d = display.Display()
root = d.screen().root
window = d.create_resource_object("window", int(sys.argv[1], 0))
state = d.intern_atom("_NET_WM_STATE")
vertical, horizontal = d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"), d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")
message = event.ClientMessage(window=window, client_type=state, data=(32, [1, vertical, horizontal, 1, 0]))
root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
# A round trip, not a flush: the server drops a client whose connection has
# hung up without reading what is still queued on it, so a busy server that
# reads the request only after this process has exited would lose it.
d.sync()
