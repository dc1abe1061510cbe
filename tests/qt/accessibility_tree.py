#!/usr/bin/env python3
"""Reads the window program's accessibility tree through AT-SPI.

Run inside a session bus of its own (dbus-run-session). Starts an X server
(Xvfb), starts the program on it with the toolkit's AT-SPI bridge on, waits
until the program's main window is in the tree, and prints the tree: one line
per object, "depth<TAB>role<TAB>name<TAB>showing (0 or 1)". With --press NAME
it then presses the button of that name through its action, waits until a
dialog of the program and a progress bar show (a write runs), and prints the
tree again after a line "---". With --configure it first presses Configure,
waits for the configuration dialog with its port list, prints that dialog's
tree after a line "=== configure" and closes it with its Cancel.

Exit status: 0 done, 1 something did not come within its time limit, 77 the
AT-SPI library for Python is missing (the reason on standard output).
"""
import argparse
import os
import select
import signal
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError as error:
    print(f"pyatspi cannot be imported ({error})")
    sys.exit(77)

LIMIT_S = 30.0


def wait_for(what, condition):
    """Polls the condition until it gives a value or the time limit ends."""
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        try:
            value = condition()
        except Exception:  # an object that went away in between
            value = None
        if value:
            return value
        time.sleep(0.02)
    print(f"accessibility_tree: no {what} within {LIMIT_S:.0f} s", file=sys.stderr)
    sys.exit(1)


def start_x_server(xvfb):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    # The server writes the number, then a line break: the pipe stays open
    # until both came (a server whose line break finds no reader ends).
    deadline = time.monotonic() + LIMIT_S
    said = b""
    while not said.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        part = os.read(read_end, 64) if ready else b""
        if not part:
            break
        said += part
    os.close(read_end)
    number = said.decode().strip() if said.endswith(b"\n") else ""
    if not number:
        server.kill()
        print("accessibility_tree: the X server did not start", file=sys.stderr)
        sys.exit(1)
    return server, ":" + number


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(obj, depth, lines):
    name = (obj.name or "").replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")
    showing = obj.getState().contains(pyatspi.STATE_SHOWING)
    lines.append(f"{depth}\t{obj.getRoleName()}\t{name}\t{int(showing)}")
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, lines)


def find(obj, role, name):
    if obj.getRoleName() == role and obj.name == name:
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        found = find(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def showing(obj, role):
    if obj.getRoleName() == role and obj.getState().contains(pyatspi.STATE_SHOWING):
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        found = showing(child, role) if child is not None else None
        if found is not None:
            return found
    return None


def shown_window(app, role):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if (window is not None and window.getRoleName() == role
                and window.getState().contains(pyatspi.STATE_SHOWING)):
            return window
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--xvfb", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--press")
    parser.add_argument("--configure", action="store_true")
    options = parser.parse_args()

    server, display = start_x_server(options.xvfb)
    environment = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
        environment.pop(name, None)
    environment["DISPLAY"] = display
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    program = subprocess.Popen([options.program], cwd=options.folder, env=environment,
                               stdout=subprocess.DEVNULL)
    try:
        app = wait_for("program in the accessibility tree", lambda: application_of(program.pid))
        wait_for("main window", lambda: find(app, "push button", "WRITE"))
        lines = []
        walk(app, 0, lines)
        print("\n".join(lines))
        if options.configure:
            find(app, "push button", "Configure").queryAction().doAction(0)
            dialog = wait_for("configuration dialog with its port list",
                              lambda: (window := shown_window(app, "dialog"))
                              and showing(window, "combo box") and window)
            lines = []
            walk(dialog, 1, lines)
            print("=== configure")
            print("\n".join(lines))
            find(dialog, "push button", "Cancel").queryAction().doAction(0)
            wait_for("configuration dialog to close", lambda: not shown_window(app, "dialog"))
        if options.press:
            button = find(app, "push button", options.press)
            button.queryAction().doAction(0)
            # The write runs: its progress window shows, and so does the bar.
            wait_for("dialog and progress bar while writing",
                     lambda: shown_window(app, "dialog") and showing(app, "progress bar"))
            lines = []
            walk(app, 0, lines)
            print("---")
            print("\n".join(lines))
        sys.stdout.flush()
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(timeout=LIMIT_S)
        except subprocess.TimeoutExpired:
            program.kill()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
