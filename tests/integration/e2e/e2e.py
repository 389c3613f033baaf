#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real wharvel window over AT-SPI, as a screen reader would.

Opens a listening TCP socket, a connected pair and a UDP socket on loopback, waits until
the window's table lists them, then visits every screen and saves a screenshot of each.

Run as an unprivileged user with WHARVEL_E2E_FOREIGN_PORT and WHARVEL_E2E_FOREIGN_USER set
(the port of a listener held by another user), it also checks that the table lists that
listener under its owner, that the inspector explains why its process is not shown, and
that the window counts it under the list.
"""
import faulthandler
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

import pyatspi

BINARY, OUT = sys.argv[1], sys.argv[2]
FOREIGN_PORT = os.environ.get("WHARVEL_E2E_FOREIGN_PORT")
FOREIGN_USER = os.environ.get("WHARVEL_E2E_FOREIGN_USER")
# Generous bounds for a loaded two-core machine; never performance claims.
TIMEOUT = 90


# The windows started so far; the watchdog reports on those still running.
LAUNCHED = []


def launch(env):
    proc = subprocess.Popen([BINARY], env=env)
    LAUNCHED.append(proc)
    return proc


def report_hang():
    """Says where this script and the window are stuck, then ends the window so that the
    blocked call returns and the run fails with a reason instead of being killed silently."""
    print("WATCHDOG: no end after %d s; where things are:" % WATCHDOG, flush=True)
    faulthandler.dump_traceback(all_threads=True)
    gdb = shutil.which("gdb")
    for proc in LAUNCHED:
        if proc.poll() is not None:
            continue
        print("window pid %d threads (name, wait channel, syscall):" % proc.pid, flush=True)
        for tid in sorted(os.listdir("/proc/%d/task" % proc.pid), key=int):
            fields = []
            for name in ("comm", "wchan", "syscall"):
                try:
                    with open("/proc/%d/task/%s/%s" % (proc.pid, tid, name)) as f:
                        fields.append(f.read().strip())
                except OSError as error:
                    fields.append("?" + error.strerror)
            print("  %s %s" % (tid, " | ".join(fields)), flush=True)
        if gdb:
            subprocess.run([gdb, "-p", str(proc.pid), "-batch", "-nx",
                            "-ex", "thread apply all bt 20"], timeout=60, check=False)
        proc.kill()


# Below ctest's own limit (300 s), which would end the run without a word.
WATCHDOG = 240


def fail(message):
    print("FAIL:", message, flush=True)
    raise SystemExit(1)


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except Exception:  # the tree changes under us while screens are rebuilt
            value = None
        if value:
            return value
        time.sleep(0.3)
    fail("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(root, name=None, role=None, showing=True):
    for node in walk(root):
        try:
            if name is not None and node.name != name:
                continue
            if role is not None and node.getRole() != role:
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle", "SetFocus"):
            action.doAction(i)
            return
    action.doAction(0)


def screenshot(name):
    time.sleep(1.0)  # let the last repaint land
    path = os.path.join(OUT, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    print("saved", path, flush=True)


def table_cells(table):
    # A refresh can land while the cells are read (slow sanitizer builds make that likely):
    # a cell that vanished mid-read means read the table again.
    for _ in range(20):
        t = table.queryTable()
        rows = []
        for r in range(t.nRows):
            cells = [t.getAccessibleAt(r, c) for c in range(t.nColumns)]
            if any(cell is None for cell in cells):
                break
            rows.append([cell.name for cell in cells])
        else:
            return rows
        time.sleep(0.3)
    raise RuntimeError("the table kept changing while it was read")


def port_of(row):
    """The port of a table row: its first cell reads "8080 TCP"."""
    return row[0].split(" ")[0]


def check_foreign_listener(app, table):
    """The listener of another user: listed under its owner and explained, never blank."""
    print("looking for", FOREIGN_USER + "'s listener on", FOREIGN_PORT, flush=True)
    row = wait_for("the other user's listener in the table",
                   lambda: next((r for r in table_cells(table)
                                 if port_of(r) == FOREIGN_PORT and r[1] == "Listen"), None))
    print("row:", row, flush=True)
    if row[2] != FOREIGN_USER + "'s process" or row[3] != FOREIGN_USER:
        fail("the other user's listener should name its owner: %r" % (row,))
    notice = wait_for("the count of other users' sockets under the list",
                      lambda: next((n for n in walk(app)
                                    if " belong to other users' processes." in (n.name or "")
                                    or " belongs to another user's process." in (n.name or "")),
                                   None))
    print("notice:", notice.name, flush=True)
    index = next(i for i, r in enumerate(table_cells(table))
                 if port_of(r) == FOREIGN_PORT and r[1] == "Listen")
    table.queryTable().addRowSelection(index)
    wait_for("the inspector's explanation",
             lambda: next((n for n in walk(app)
                           if (n.name or "").startswith("This socket belongs to a process of "
                                                        + FOREIGN_USER)), None))
    screenshot("01-local-ports-other-users")
    table.queryTable().removeRowSelection(index)


def choose_appearance(scheme):
    """Stores the appearance as the settings window would, for the next start."""
    folder = os.path.join(os.environ.get("XDG_CONFIG_HOME",
                                         os.path.expanduser("~/.config")), "wharvel")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "wharvel.ini")
    lines = open(path).read().splitlines() if os.path.exists(path) else []
    lines = [l for l in lines if not l.startswith("appearance=")]
    if "[Window]" in lines:
        lines.insert(lines.index("[Window]") + 1, "appearance=" + scheme)
    else:
        lines += ["", "[Window]", "appearance=" + scheme]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    watchdog = threading.Timer(WATCHDOG, report_hang)
    watchdog.daemon = True
    watchdog.start()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    port = listener.getsockname()[1]
    client = socket.create_connection(("127.0.0.1", port))
    server, _ = listener.accept()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    print("listening on", port, flush=True)

    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", LANGUAGE="en", LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    env.pop("LC_MESSAGES", None)
    desktop = pyatspi.Registry.getDesktop(0)

    def find_app():
        for app in desktop:
            if app is not None and app.name.lower() == "wharvel":
                return app
        return None

    # An application that starts while the accessibility registry is still coming up may
    # never register; start it again once if it does not show up.
    app_proc = launch(env)
    try:
        app = None
        for attempt in range(3):
            deadline = time.monotonic() + 30
            while app is None and time.monotonic() < deadline:
                app = find_app()
                time.sleep(0.3)
            if app is not None:
                break
            print("application not on the accessibility bus yet; starting it again", flush=True)
            app_proc.terminate()
            app_proc.wait(timeout=20)
            app_proc = launch(env)
        if app is None:
            fail("the application never appeared on the accessibility bus")

        # The first scan: our listener appears in the table.
        table = wait_for("the port table", lambda: find(app, "Open ports", pyatspi.ROLE_TABLE))
        wait_for("our listening port in the table",
                 lambda: any(port_of(row) == str(port) for row in table_cells(table)))
        badge = wait_for("the sidebar badge",
                         lambda: find(app, role=pyatspi.ROLE_LIST_ITEM,
                                      name=None) and next((n for n in walk(app)
                                                           if n.name.startswith("Local Ports, ")), None))
        print("sidebar:", badge.name, flush=True)
        if badge.name == "Local Ports, 0 open":
            fail("badge shows no open ports")
        screenshot("01-local-ports")
        if FOREIGN_PORT:
            check_foreign_listener(app, table)

        # Select our listener's row: the inspector opens for this Python process.
        rows = table_cells(table)
        row = next(i for i, r in enumerate(rows) if port_of(r) == str(port) and r[1] == "Listen")
        table.queryTable().addRowSelection(row)
        wait_for("the inspector", lambda: find(app, "Close inspector", pyatspi.ROLE_PUSH_BUTTON))
        wait_for("the inspector's memory figure",
                 lambda: (lambda card: card is not None and any(
                     c.name not in ("", "Memory", "\u2014") for c in walk(card)))(
                     find(app, "Memory")))
        screenshot("02-local-ports-inspector")

        # Search narrows the table to our port.
        search = find(app, "Filter ports", pyatspi.ROLE_TEXT)
        search.queryEditableText().setTextContents(str(port))
        wait_for("the filtered table",
                 lambda: table_cells(table) and all(str(port) in " ".join(r) for r in table_cells(table)))
        screenshot("03-local-ports-search")
        search.queryEditableText().setTextContents("")

        # Grouped by application.
        press(find(app, "Grouped by app view"))
        wait_for("the grouped view",
                 lambda: find(app, "Open ports by application", pyatspi.ROLE_TREE) or
                 find(app, "Open ports by application"))
        screenshot("04-local-ports-grouped")
        press(find(app, "Flat list view"))

        # Remote scan of a small range around our listener.
        sidebar = find(app, "Sections")
        items = [sidebar.getChildAtIndex(i) for i in range(sidebar.childCount)]
        remote_index = next(i for i, n in enumerate(items) if n.name == "Remote Scan")
        sidebar.queryTable().addRowSelection(remote_index)
        host = wait_for("the host field", lambda: find(app, "Host to scan", pyatspi.ROLE_TEXT))
        screenshot("05-remote-scan-empty")
        host.queryEditableText().setTextContents("127.0.0.1")
        press(find(app, "Advanced Options"))
        start = wait_for("the start port field", lambda: find(app, "Start port", pyatspi.ROLE_TEXT))
        start.queryEditableText().setTextContents(str(max(1, port - 5)))
        find(app, "End port", pyatspi.ROLE_TEXT).queryEditableText().setTextContents(
            str(min(65535, port + 5)))
        press(wait_for("the Scan button", lambda: find(app, "Start scan", pyatspi.ROLE_PUSH_BUTTON)))
        status = wait_for("the scan's status line",
                          lambda: next((n for n in walk(app)
                                        if " found on 127.0.0.1" in (n.name or "")), None))
        print("status:", status.name, flush=True)
        if not status.name.startswith("1 open port found"):
            fail("expected exactly our listener to be found: " + status.name)
        wait_for("the recent host in the sidebar",
                 lambda: next((n for n in walk(app) if n.name == "Scan 127.0.0.1 again"), None))
        screenshot("06-remote-scan-results")

        # The settings window, from the File menu.
        settings = wait_for("the Settings menu item",
                            lambda: find(app, "Settings…", pyatspi.ROLE_MENU_ITEM, showing=False))
        press(settings)
        wait_for("the settings window", lambda: find(app, "Settings", pyatspi.ROLE_DIALOG))
        wait_for("the refresh interval picker", lambda: find(app, "3 seconds", pyatspi.ROLE_COMBO_BOX))
        screenshot("07-settings")

        # The dark appearance (Settings > General) from the next start on: the inspector's
        # accent, badges and faded texts must stay readable there too.
        app_proc.terminate()
        app_proc.wait(timeout=20)
        choose_appearance("dark")
        app_proc = launch(env)
        table = wait_for("the port table, dark",
                         lambda: (lambda a: a and find(a, "Open ports", pyatspi.ROLE_TABLE))(find_app()))
        app = find_app()
        wait_for("our listening port in the dark table",
                 lambda: any(port_of(row) == str(port) for row in table_cells(table)))
        rows = table_cells(table)
        row = next(i for i, r in enumerate(rows) if port_of(r) == str(port) and r[1] == "Listen")
        table.queryTable().addRowSelection(row)
        wait_for("the inspector's memory figure, dark",
                 lambda: (lambda card: card is not None and any(
                     c.name not in ("", "Memory", "\u2014") for c in walk(card)))(
                     find(app, "Memory")))
        screenshot("09-local-ports-dark")
    finally:
        app_proc.terminate()
        try:
            app_proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app_proc.kill()
        for s in (client, server, listener, udp):
            s.close()
    # The Spanish window in the system's colours, as before.
    choose_appearance("system")
    spanish_window(env, desktop)
    print("PASS", flush=True)


def spanish_window(env, desktop):
    """The window in Spanish, as a desktop set to Spanish starts it: its texts and Qt's own."""
    env = dict(env, LANGUAGE="es", LANG="es_ES.UTF-8")
    app_proc = launch(env)
    try:
        app = wait_for("the Spanish window on the accessibility bus",
                       lambda: next((a for a in desktop
                                     if a is not None and a.name.lower() == "wharvel"), None))
        wait_for("the Spanish port table",
                 lambda: find(app, "Puertos abiertos", pyatspi.ROLE_TABLE))
        wait_for("the Spanish search field",
                 lambda: find(app, "Filtrar puertos", pyatspi.ROLE_TEXT))
        wait_for("the Spanish sidebar",
                 lambda: next((n for n in walk(app)
                               if (n.name or "").startswith("Puertos locales, ")), None))
        screenshot("08-local-ports-spanish")
    finally:
        app_proc.terminate()
        try:
            app_proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app_proc.kill()


if __name__ == "__main__":
    main()
