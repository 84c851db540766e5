#!/usr/bin/env python3
"""A desktop notification server for the delivery tests.

It owns org.freedesktop.Notifications on the session bus named by DBUS_SESSION_BUS_ADDRESS,
keeps the notifications it shows (a Notify with the id of a shown one replaces it, as real
servers do), and writes every call as one JSON line to the file given as its argument. The
first line, {"call": "ready"}, says the name is owned.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out
        self.next_id = 1
        self.shown = {}

    def log(self, **entry):
        self.out.write(json.dumps(entry) + "\n")
        self.out.flush()

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        replaces = int(replaces)
        if replaces in self.shown:
            nid = replaces
        else:
            nid = self.next_id
            self.next_id += 1
        self.shown[nid] = (str(summary), str(body))
        self.log(call="Notify", id=nid, replaces=replaces, app=str(app), summary=str(summary),
                 body=str(body), shown=len(self.shown))
        return nid

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        present = self.shown.pop(int(nid), None) is not None
        self.log(call="CloseNotification", id=int(nid), present=present, shown=len(self.shown))
        if present:
            self.NotificationClosed(nid, 3)

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("capture", "zanfara-tests", "1", "1.2")


def main():
    out = open(sys.argv[1], "a", encoding="utf-8")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    server = Server(bus, out)
    server.log(call="ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name


if __name__ == "__main__":
    main()
