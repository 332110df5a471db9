#!/usr/bin/python3
# The program as a screen reader meets it, over the accessibility bus:
#
#   accessibleTree.py QEL
#
# Starts QEL on a simulated Zolt (its preloaded files "Horn", "Engine" and
# "Blink") and, in that one process, walks every page of the main window and
# every dialog the pages and menus open. Fails on any control that takes the
# focus and has neither a name nor a label tied to it; checks that the file
# list shows one row per file (and one less after a removal), that the remote
# picture's name follows its current button, and that message boxes are read
# by their titles.
#
# Needs a display and a session bus with the accessibility bus on it (CTest
# runs it under runTest.sh --display and dbus-run-session).
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import pyatspi  # noqa: E402

WAIT = 20.0  # seconds for a window or a change to show up
PRELOADED_FILES = ["Horn", "Engine", "Blink"]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def wait_for(what, probe, timeout=WAIT):
    end = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # an object gone meanwhile: ask again
            found = None
        if found:
            return found
        if time.monotonic() > end:
            raise RuntimeError("gave up waiting for " + what)
        time.sleep(0.05)


def states(obj):
    return obj.getState()


def showing(obj):
    s = states(obj)
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def children(obj):
    try:
        return [c for c in obj if c is not None]
    except Exception:
        return []


def describe(obj):
    path = []
    node = obj
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION and len(path) < 6:
        path.append("%s '%s'" % (node.getRoleName(), node.name or ""))
        node = node.parent
    return " < ".join(path)


def labelled(obj):
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
            return True
    return False


# Cells of a table are read with their column's heading; the list itself
# carries the name.
SKIP_ROLES = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TABLE_COLUMN_HEADER}


def unnamed_focusable(root):
    """Every showing control under root that takes the focus without a name."""
    found = []

    def walk(obj):
        if not showing(obj):
            return
        role = obj.getRole()
        if role in SKIP_ROLES:
            return
        if states(obj).contains(pyatspi.STATE_FOCUSABLE) and not (obj.name or "").strip() and not labelled(obj):
            found.append(describe(obj))
        if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
            return  # its rows are checked by themselves
        for child in children(obj):
            walk(child)

    walk(root)
    return found


def find(root, predicate, only_showing=True):
    if only_showing and not showing(root):
        return None
    if predicate(root):
        return root
    for child in children(root):
        hit = find(child, predicate, only_showing)
        if hit is not None:
            return hit
    return None


def by_name(role, name):
    return lambda o: o.getRole() == role and o.name == name


def press(root, role, name, only_showing=True):
    control = wait_for("%s '%s'" % (role, name), lambda: find(root, by_name(role, name), only_showing))
    action = control.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate", "toggle"):
            action.doAction(i)
            return control
    action.doAction(0)
    return control


def key_press(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)


def point_at(window):
    """Without a window manager the keyboard goes to the window under the pointer."""
    box = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    Atspi.generate_mouse_event(box.x + 5, box.y + 5, "abs")


def press_by_keyboard(window, role, name):
    """Focuses a control and presses Space on it, as a keyboard user does.

    A button that opens a modal dialog is pressed this way, not by its action:
    the program would run the dialog inside its answer to the bus, and answer
    nothing else meanwhile."""
    control = wait_for("%s '%s'" % (role, name), lambda: find(window, by_name(role, name)))
    point_at(window)
    control.queryComponent().grabFocus()
    wait_for("'%s' focused" % name, lambda: control.getState().contains(pyatspi.STATE_FOCUSED))
    key_press(0x20)  # space


def menu_keys(frame, letters):
    """Alt and the menu's letter, then the item's letter."""
    point_at(frame)
    alt = 1 << 3  # Mod1
    Atspi.generate_keyboard_event(alt, None, Atspi.KeySynthType.LOCKMODIFIERS)
    key_press(ord(letters[0]))
    Atspi.generate_keyboard_event(alt, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
    time.sleep(0.3)  # the menu opens
    for letter in letters[1:]:
        key_press(ord(letter))


def windows(app):
    # The list of windows is kept by the bus library; a new dialog shows in it
    # once it is read again.
    Atspi.Accessible.clear_cache(app)
    return [w for w in children(app) if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_ALERT, pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_WINDOW) and showing(w)]


def new_window(app, before):
    def probe():
        for w in windows(app):
            if w not in before:
                return w
        return None

    try:
        return wait_for("a new window", probe)
    except RuntimeError:
        print("windows now: %s" % [(c.getRoleName(), c.name, showing(c)) for c in children(app)])
        raise


def gone(app, window):
    wait_for("the window to close", lambda: window not in windows(app))


def check_window(label, window):
    missing = unnamed_focusable(window)
    for m in missing:
        fail("%s: focusable without a name: %s" % (label, m))
    print("%s: %d focusable without a name" % (label, len(missing)), flush=True)
    return len(missing)


SETTLE = 2.0  # seconds a new window's tree gets to name its controls


def settle(window):
    """Waits (bounded) until every focusable control of a new window has its
    name or label; what is still missing then is reported by the check."""
    try:
        wait_for("the window's names", lambda: not unnamed_focusable(window), timeout=SETTLE)
    except RuntimeError:
        pass


def open_dialog(app, frame, label, open_it, close_button="Cancel", check=None, expect=()):
    """Opens a dialog, checks it (and anything check does), closes it."""
    before = windows(app)
    open_it()
    dialog = new_window(app, before)
    # Its controls come up with it; the names and labels the toolkit ties to
    # them a moment later.
    wait_for(label + " controls", lambda: find(dialog, by_name(pyatspi.ROLE_PUSH_BUTTON, close_button)))
    for role, name in expect:
        wait_for("%s: %s '%s'" % (label, role, name), lambda: find(dialog, by_name(role, name)))
    settle(dialog)
    check_window(label, dialog)
    if check:
        check(dialog)
    press(dialog, pyatspi.ROLE_PUSH_BUTTON, close_button)
    gone(app, dialog)


# What the toolkit calls a message box by its kind.
GENERIC_NAMES = {"Question", "Information", "Warning", "Error", "Alert", ""}


def message_box(app, label, open_it, title, answer):
    before = windows(app)
    open_it()
    box = new_window(app, before)
    try:
        wait_for(label + " title", lambda: box.name == title, timeout=5)
    except RuntimeError:
        pass
    if box.name != title or box.name in GENERIC_NAMES:
        fail("%s: the message box is read as '%s', not by its title '%s'" % (label, box.name, title))
    settle(box)
    check_window(label, box)
    press(box, pyatspi.ROLE_PUSH_BUTTON, answer)
    gone(app, box)


def select_page(frame, tabs, index):
    tabs.querySelection().selectChild(index)
    wait_for("page %d" % index, lambda: tabs[index].getState().contains(pyatspi.STATE_SELECTED))
    # The page's controls are laid out once it shows.
    time.sleep(0.2)


def file_list(frame):
    return wait_for(
        "the file list",
        lambda: find(frame, lambda o: o.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE) and o.name == "Files"),
    )


def first_column(table):
    t = table.queryTable()
    return [t.getAccessibleAt(row, 0).name for row in range(t.nRows)]


def check_files_page(app, frame):
    table = file_list(frame)
    names = wait_for("the file rows", lambda: first_column(table) or None)
    if names != PRELOADED_FILES:
        fail("the file list shows %s, the Zolt holds %s" % (names, PRELOADED_FILES))
    t = table.queryTable()
    if t.nColumns != 8:
        fail("the file list has %d columns, not 8" % t.nColumns)
    # A removal leaves one row less, the removed file's gone.
    t.addRowSelection(0)
    wait_for("row 0 selected", lambda: t.isRowSelected(0))
    press(frame, pyatspi.ROLE_PUSH_BUTTON, "Remove")
    after = wait_for("one row less", lambda: first_column(table) if len(first_column(table)) == len(names) - 1 else None)
    if after != names[1:]:
        fail("after removing %s the list shows %s" % (names[0], after))


def check_remote_picture(frame):
    picture = wait_for(
        "the speed remote picture",
        lambda: find(frame, lambda o: (o.name or "").startswith("Speed remote, channel")),
    )
    first = picture.name
    point_at(frame)
    picture.queryComponent().grabFocus()
    wait_for("the picture focused", lambda: picture.getState().contains(pyatspi.STATE_FOCUSED), timeout=5)
    key_press(0xFF53)  # Right
    try:
        wait_for("the picture's new name", lambda: picture.name != first, timeout=5)
    except RuntimeError:
        fail("moving the remote picture's current button left its name as it was: '%s'" % first)
        return
    print("remote picture: '%s' -> '%s'" % (first, picture.name))


def main():
    if len(sys.argv) != 2:
        print("usage: accessibleTree.py QEL", file=sys.stderr)
        return 2
    started = time.monotonic()
    state = tempfile.mkdtemp(prefix="qel-a11y-")
    env = dict(os.environ)
    env.pop("NO_AT_BRIDGE", None)
    env["XDG_CONFIG_HOME"] = state
    env["XDG_STATE_HOME"] = os.path.join(state, "state")
    # Under the sanitizers: the accessibility bridge keeps what it set up
    # until exit, which the leak check would report as ours.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    command = [sys.argv[1], "--simulate", "--debug", "--window-size=900x600"]
    program = None
    log = None
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        # The program's messages go to a file, so that a start that fails
        # says why.
        log = open(os.path.join(state, "qel.log"), "w+")
        program = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)

        def program_on_bus():
            if program.poll() is not None:
                return "ended"
            return next((a for a in children(desktop) if a.get_process_id() == program.pid), None)

        app = wait_for("the program on the accessibility bus", program_on_bus)
        if isinstance(app, str):
            log.seek(0)
            raise SystemExit(
                "accessibleTree.py: %s ended with %d before it showed (DISPLAY=%s):\n%s"
                % (sys.argv[1], program.returncode, os.environ.get("DISPLAY"), log.read()[-4000:])
            )
        frame = wait_for("the main window", lambda: next((w for w in children(app) if w.getRole() == pyatspi.ROLE_FRAME), None))
        tabs = wait_for("the notebook", lambda: find(frame, lambda o: o.getRole() == pyatspi.ROLE_PAGE_TAB_LIST))

        pages = [tab.name for tab in children(tabs)]
        print("pages: %s" % pages)
        total = 0
        for index, page in enumerate(pages):
            select_page(frame, tabs, index)
            total += check_window("page " + page, frame)
            push = lambda name: (lambda: press_by_keyboard(frame, pyatspi.ROLE_PUSH_BUTTON, name))  # noqa: E731
            if page == "Speed Remote":
                check_remote_picture(frame)
                open_dialog(app, frame, "Edit Action", push("Edit Left Wheel Increment"))
                message_box(app, "Clear Actions", push("Clear Actions..."), "Clear Speed Remote Actions", "No")
            elif page == "Files":
                open_dialog(app, frame, "Add Audio File", push("Add Audio..."),
                            expect=[(pyatspi.ROLE_TEXT, "File"), (pyatspi.ROLE_TEXT, "Name")])
                open_dialog(app, frame, "File Attributes", push("Attributes..."))
                message_box(app, "Remove All Files", push("Remove All..."), "Remove All Files", "No")
                check_files_page(app, frame)
            elif page == "Settings":
                open_dialog(app, frame, "IR Settings", push("IR Settings..."))
                open_dialog(app, frame, "Bluetooth Settings", push("Bluetooth Settings..."))
                open_dialog(app, frame, "Startup Brightness", push("Startup Brightness..."))
        print("main window: %d focusable controls without a name" % total)

        # Menus by their mnemonics, as from the keyboard.
        menu = lambda *letters: (lambda: menu_keys(frame, letters))  # noqa: E731
        open_dialog(app, frame, "Raw Command", menu("d", "c"), close_button="Close")
        message_box(app, "Clear All Actions", menu("t", "c"), "Clear All Actions", "No")
    except RuntimeError as error:
        fail(str(error))
    finally:
        if program and program.poll() is None:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
        if log:
            if failures:
                log.seek(0)
                print("--- the program's messages ---\n" + log.read()[-4000:])
            log.close()
        shutil.rmtree(state, ignore_errors=True)
    print("walked in %.1f s" % (time.monotonic() - started))
    if failures:
        print("%d problems" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
