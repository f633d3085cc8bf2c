#!/usr/bin/python3
"""A minimal screen reader for tests: reads one application over the accessibility bus.

Like a screen reader it listens to the application's events and reads its whole tree again
after each burst of them (focus moves, screens come and go). Commands on standard input, one
a line, each answered with one JSON line on standard output:

  walk       reads the whole tree now: {"nodes": N, "events": E, "walks": W}
  controls   what a user can operate in the active window:
             {"controls": [{"role": R, "name": N, "states": [...]}, ...]}
  focus      the deepest focused object: {"role": R, "name": N} (empty when none)
  focus NAME the same, answered once the deepest focused object is named NAME: now, or after
             the burst of events that moves the focus there

Every call into the application waits for its answer: a loaded machine can take seconds to
answer one, where the library's own default gives up after 0.8 s.

usage: atspi-reader.py PID
"""

import json
import sys

import pyatspi
from gi.repository import Atspi, GLib

PID = int(sys.argv[1])
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LINK, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB,
}

state = {"events": 0, "walks": 0, "pending": False, "awaited_focus": None}

# Milliseconds a call into the application (and its start) may take before it fails: longer
# than the test waits for any one answer, so a slow application is waited for, not skipped.
Atspi.set_timeout(120000, 120000)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == PID:
                return app
        except Exception:
            continue
    return None


def read(node):
    """What a screen reader asks of every object it meets."""
    node.name
    node.description
    node.getRole()
    node.getState()
    node.getIndexInParent()
    node.getAttributes()
    for query, use in (
        (node.queryComponent, lambda c: c.getExtents(pyatspi.DESKTOP_COORDS)),
        (node.queryText, lambda t: t.getText(0, -1)),
        (node.queryAction, lambda a: [a.getName(i) for i in range(a.nActions)]),
        (node.queryValue, lambda v: v.currentValue),
    ):
        try:
            use(query())
        except NotImplementedError:
            pass


def walk(node, visit):
    """Every object below node, depth first. Objects may vanish while they are read: a
    screen reader then goes on with the next one."""
    count = 1
    try:
        read(node)
        visit(node)
        n = node.childCount
    except Exception:
        return count
    for i in range(n):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            count += walk(child, visit)
    return count


def walk_all():
    state["walks"] += 1
    app = application()
    if not app:
        return 0
    # The application itself cannot vanish while it runs: a failure to read it is an answer
    # of its own, not a tree of one node.
    read(app)
    app.childCount
    return walk(app, lambda n: None)


def active_window():
    app = application()
    if not app:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getState().contains(pyatspi.STATE_ACTIVE):
            return w
    return app.getChildAtIndex(0) if app.childCount else None


def controls():
    found = []

    def visit(node):
        role = node.getRole()
        states = node.getState()
        if role in CONTROL_ROLES and states.contains(pyatspi.STATE_SHOWING):
            found.append({
                "role": node.getRoleName(),
                "name": node.name,
                "description": node.description,
                "states": [pyatspi.stateToString(s) for s in states.getStates()],
            })

    window = active_window()
    if window:
        walk(window, visit)
    return found


def focus():
    found = {}

    def visit(node):
        # The deepest focused object: the list's current row, not the list.
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            found.update(role=node.getRoleName(), name=node.name)

    window = active_window()
    if window:
        walk(window, visit)
    return found


def reply(message):
    print(json.dumps(message), flush=True)


def answer_focus_if_there():
    name = state["awaited_focus"]
    if name is None:
        return
    found = focus()
    if found.get("name") == name:
        state["awaited_focus"] = None
        reply(found)


def walk_later():
    state["pending"] = False
    try:
        walk_all()
        answer_focus_if_there()
    except Exception as e:  # the application went away
        if state["awaited_focus"] is not None:
            state["awaited_focus"] = None
            reply({"error": str(e)})
    return False


def on_event(event):
    try:
        if event.host_application is None or event.host_application.get_process_id() != PID:
            return
    except Exception:
        return
    state["events"] += 1
    if not state["pending"]:
        state["pending"] = True
        GLib.idle_add(walk_later)


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    command = line.strip()
    try:
        if command == "walk":
            answer = {"nodes": walk_all(), "events": state["events"], "walks": state["walks"]}
        elif command == "controls":
            answer = {"controls": controls()}
        elif command == "focus":
            answer = focus()
        elif command.startswith("focus "):
            state["awaited_focus"] = command[len("focus "):]
            answer_focus_if_there()
            return True
        else:
            answer = {"error": "unknown command " + command}
    except Exception as e:  # the application went away
        state["awaited_focus"] = None
        answer = {"error": str(e)}
    print(json.dumps(answer), flush=True)
    return True


for kind in ("object:children-changed", "object:state-changed", "object:property-change",
             "focus:", "window:"):
    pyatspi.Registry.registerEventListener(on_event, kind)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
print(json.dumps({"ready": True}), flush=True)
pyatspi.Registry.start()
