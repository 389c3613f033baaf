#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for systemd's manager on a private bus, for tests.

Owns org.freedesktop.systemd1 on the bus at --address and answers those calls of the manager's
API that stopping a unit and reading its Restart= setting use. Every call it receives is
written to standard output as one line, before it answers:

    StopUnit <unit> <mode> interactive=<0|1>
    GetUnit <unit>
    LoadUnit <unit>
    Get <unit> <interface> <property>

and "ready" once the name is owned. Units are configured with --unit NAME=BEHAVIOUR:

    done, canceled, timeout, failed, dependency, skipped, or any other word:
                          StopUnit queues a job and the job ends with that result
    silent                StopUnit queues a job that never ends
    access-denied         StopUnit answers org.freedesktop.DBus.Error.AccessDenied
    interactive-required  ... org.freedesktop.DBus.Error.InteractiveAuthorizationRequired
    masked                ... org.freedesktop.systemd1.UnitMasked

A job result may carry modifiers, joined with "+":

    early   JobRemoved is sent before StopUnit's reply
    decoy   another job's JobRemoved, with another result, comes first
    forged  a second connection (not the manager) first sends a JobRemoved for this very job
            with another result
    routed  once the bus daemon has routed the reply to the caller, "Answered <unit>" is
            written (the caller may not have read it yet)

StopUnit on an unconfigured unit answers org.freedesktop.systemd1.NoSuchUnit. --restart
NAME=VALUE sets a unit's Restart= (only those units have the Service interface);
--unloaded NAME makes GetUnit answer NoSuchUnit for it while LoadUnit still finds it.

Only /usr/bin/python3 is sure to have python3-dbus and python3-gi.
"""

import argparse
import sys

import dbus
import dbus.bus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.systemd1"
MANAGER_PATH = "/org/freedesktop/systemd1"
MANAGER = "org.freedesktop.systemd1.Manager"
UNIT_PATH = "/org/freedesktop/systemd1/unit"
PROPERTIES = "org.freedesktop.DBus.Properties"

ERRORS = {
    "access-denied": ("org.freedesktop.DBus.Error.AccessDenied", "Access denied"),
    "interactive-required": (
        "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
        "Interactive authentication required.",
    ),
    "masked": ("org.freedesktop.systemd1.UnitMasked", "Unit {} is masked."),
}


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def error(name, text):
    return dbus.exceptions.DBusException(text, name=name)


def no_such_unit(unit):
    return error("org.freedesktop.systemd1.NoSuchUnit", "Unit {} not loaded.".format(unit))


def unit_path(unit):
    # systemd's escaping of object path labels: [A-Za-z0-9] as they are, the rest _xx.
    label = "".join(c if c.isascii() and c.isalnum() else "_%02x" % ord(c) for c in unit)
    return UNIT_PATH + "/" + label


def other_result(result):
    return "failed" if result == "done" else "done"


class Manager(dbus.service.Object):
    def __init__(self, connection, address, units, unloaded):
        super().__init__(connection, MANAGER_PATH)
        self.address = address
        self.units = units
        self.unloaded = unloaded
        self.next_job = 1
        self.forger = None

    def forge(self, job_id, job, unit, result):
        # Another client of the bus sends the signal; a round trip to the bus daemon after it
        # makes sure the daemon has routed it before the manager's own signal.
        if self.forger is None:
            self.forger = dbus.bus.BusConnection(self.address)
        signal = dbus.lowlevel.SignalMessage(MANAGER_PATH, MANAGER, "JobRemoved")
        signal.append(dbus.UInt32(job_id), job, unit, result, signature="uoss")
        self.forger.send_message(signal)
        self.forger.call_blocking(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", "", ()
        )

    @dbus.service.method(
        MANAGER,
        in_signature="ss",
        out_signature="o",
        message_keyword="message",
        async_callbacks=("reply", "fail"),
    )
    def StopUnit(self, unit, mode, message, reply, fail):
        interactive = 1 if message.get_allow_interactive_authorization() else 0
        report("StopUnit {} {} interactive={}".format(unit, mode, interactive))
        behaviour = self.units.get(str(unit))
        if behaviour is None:
            fail(no_such_unit(unit))
            return
        result, *modifiers = behaviour.split("+")
        if result in ERRORS:
            name, text = ERRORS[result]
            fail(error(name, text.format(unit)))
            return
        job_id = self.next_job
        self.next_job += 1
        job = dbus.ObjectPath("{}/job/{}".format(MANAGER_PATH, job_id))

        def finish():
            if "routed" in modifiers:
                # The daemon handles one client's messages in order: once it has answered this,
                # it has passed the reply on.
                self.connection.call_blocking(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", "", ()
                )
                report("Answered {}".format(unit))
            if "decoy" in modifiers:
                decoy = dbus.ObjectPath("{}/job/{}".format(MANAGER_PATH, job_id + 1000))
                self.JobRemoved(job_id + 1000, decoy, unit, other_result(result))
            if "forged" in modifiers:
                self.forge(job_id, job, unit, other_result(result))
            if result != "silent":
                self.JobRemoved(job_id, job, unit, result)
            return False

        if "early" in modifiers:
            finish()
            reply(job)
        else:
            reply(job)
            GLib.idle_add(finish)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetUnit(self, unit):
        report("GetUnit {}".format(unit))
        if str(unit) not in self.units or str(unit) in self.unloaded:
            raise no_such_unit(unit)
        return dbus.ObjectPath(unit_path(unit))

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def LoadUnit(self, unit):
        report("LoadUnit {}".format(unit))
        # systemd loads any name it is given; a unit without a file is "not-found", and its
        # object still answers.
        return dbus.ObjectPath(unit_path(unit))

    @dbus.service.method(MANAGER, in_signature="", out_signature="")
    def Subscribe(self):
        pass

    @dbus.service.signal(MANAGER, signature="uoss")
    def JobRemoved(self, job_id, job, unit, result):
        pass


class Units(dbus.service.FallbackObject):
    """Every unit's object, below one path."""

    def __init__(self, connection, units, restarts):
        super().__init__(connection, UNIT_PATH)
        self.paths = {unit_path(unit): unit for unit in units}
        self.restarts = restarts

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v", path_keyword="path")
    def Get(self, interface, prop, path):
        unit = self.paths.get(str(path), path)
        report("Get {} {} {}".format(unit, interface, prop))
        if interface == "org.freedesktop.systemd1.Service" and unit in self.restarts:
            if prop == "Restart":
                return dbus.String(self.restarts[unit])
            raise error("org.freedesktop.DBus.Error.UnknownProperty", "Unknown property")
        raise error("org.freedesktop.DBus.Error.UnknownInterface", "Unknown interface")


def pairs(values):
    result = {}
    for value in values:
        name, _, setting = value.partition("=")
        result[name] = setting
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--unit", action="append", default=[])
    parser.add_argument("--restart", action="append", default=[])
    parser.add_argument("--unloaded", action="append", default=[])
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    connection = dbus.bus.BusConnection(args.address)
    units = pairs(args.unit)
    restarts = pairs(args.restart)
    for unit in restarts:
        units.setdefault(unit, "done")
    objects = [
        Manager(connection, args.address, units, set(args.unloaded)),
        Units(connection, units, restarts),
    ]
    name = dbus.service.BusName(SERVICE, connection, do_not_queue=True)
    report("ready")
    GLib.MainLoop().run()
    del objects, name


if __name__ == "__main__":
    main()
