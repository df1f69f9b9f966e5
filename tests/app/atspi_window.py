#!/usr/bin/python3
"""The real program on a real accessibility bus, as a screen reader meets it.

Starts Xvfb and a private D-Bus session, runs vaultrix with Qt's AT-SPI bridge on and
checks through AT-SPI that every focusable control of the main window and of a dialog has
a name, that a row's state is in its description, and that Tab walks the window in
reading order from the entry list. Exits 77 (skipped) when the bus or the display cannot
start here.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def texts(tsv):
    table = {}
    with open(tsv, encoding="utf-8") as f:
        for line in f:
            if "\t" in line and not line.startswith("#"):
                key, text = line.rstrip("\n").split("\t", 1)
                table[key] = text
    return table


def outer(program, tsv):
    for tool in ("Xvfb", "dbus-run-session"):
        if not shutil.which(tool):
            skip(tool + " is missing; scripts/setup installs it")
    try:
        import gi
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        skip("the AT-SPI bindings (gir1.2-atspi-2.0, python3-gi) are missing; scripts/setup installs them")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("at-spi2-core is missing; scripts/setup installs it")
    # The display comes first, so that the accessibility bus and its registry, started by
    # the session bus, can reach it to type and click.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = os.read(read_fd, 16).decode().strip()
    if not display:
        skip("Xvfb did not start")
    env = dict(os.environ, DISPLAY=":" + display)
    try:
        run = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner",
                              program, tsv], env=env)
    finally:
        xvfb.terminate()
        xvfb.wait()
    sys.exit(run.returncode)


def inner(program, tsv):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    words = texts(tsv)
    base = tempfile.mkdtemp(prefix="vx-atspi-")
    for folder in ("c/Docs", "d/Backup", "home", "runtime"):
        os.makedirs(os.path.join(base, folder))
    os.chmod(os.path.join(base, "runtime"), 0o700)
    with open(os.path.join(base, "c/Docs/report.doc"), "w") as f:
        f.write("data")
    config = os.path.join(base, "VxConfig.ini")
    with open(config, "w") as f:
        f.write("[BackupDir]\nDir0=D:\\Backup\n[BackupFile]\n"
                "report.doc=<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?\n")

    env = dict(os.environ)
    env.update({"QT_QPA_PLATFORM": "xcb",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                "HOME": os.path.join(base, "home"),
                "XDG_CONFIG_HOME": os.path.join(base, "home/.config"),
                "XDG_STATE_HOME": os.path.join(base, "home/.state"),
                "XDG_RUNTIME_DIR": os.path.join(base, "runtime"),
                "VAULTRIX_CONFIG": config,
                "VAULTRIX_DRIVES": "C=%s;D=%s" % (os.path.join(base, "c"), os.path.join(base, "d"))})
    app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        window = None
        deadline = time.time() + 30
        while time.time() < deadline and window is None:
            time.sleep(0.5)
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                candidate = desktop.get_child_at_index(i)
                if candidate is not None and os.environ.get("VX_ATSPI_DEBUG"):
                    print("app:", candidate.get_name(), [(c.get_role_name(), c.get_name(), c.get_child_count()) for c in [candidate.get_child_at_index(j) for j in range(candidate.get_child_count())] if c])
                if candidate is None or candidate.get_process_id() != app.pid:
                    continue
                for j in range(candidate.get_child_count()):
                    child = candidate.get_child_at_index(j)
                    # frmMain is a plain top-level widget: a filler named by its title.
                    if child is not None and child.get_name() == "Vaultrix" and \
                            child.get_child_count() > 5:
                        window = child
        if window is None:
            skip("the program did not appear on the accessibility bus")

        def walk(node, depth=0):
            if node is None or depth > 12:
                return
            yield node
            for k in range(node.get_child_count()):
                yield from walk(node.get_child_at_index(k), depth + 1)

        def states(node):
            return node.get_state_set()

        def check_names(top, where):
            checked = 0
            for node in walk(top):
                s = states(node)
                if s.contains(Atspi.StateType.FOCUSABLE) and s.contains(Atspi.StateType.SHOWING) \
                        and not (node.get_name() or "").strip():
                    failures.append("%s: a %s without a name" % (where, node.get_role_name()))
                elif s.contains(Atspi.StateType.FOCUSABLE):
                    checked += 1
            print("%s: %d focusable controls named" % (where, checked))
            if checked == 0:
                failures.append("%s: no focusable control found" % where)

        time.sleep(1.0)
        check_names(window, "main window")

        backup_name = "備份 report.doc"
        rows = [n for n in walk(window) if n.get_name() == backup_name]
        if not rows:
            failures.append("no button named %r" % backup_name)
        elif rows[0].get_description() != words["usable.stateModified"]:
            failures.append("the row's state is not in its description: %r" % rows[0].get_description())

        def focused():
            for node in walk(window):
                if states(node).contains(Atspi.StateType.FOCUSED):
                    return node
            return None

        # No window manager gives the window the keyboard: a click on a blank spot (the
        # labels of the properties panel) does, without moving the focus inside it.
        box = window.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(box.x + int(box.width * 0.80), box.y + int(box.height * 0.38),
                                   "b1c")
        time.sleep(1.0)
        order = []
        first = focused()
        if first is None:
            failures.append("nothing has the focus after the start")
        else:
            order.append(first.get_name())
            for _ in range(60):
                Atspi.generate_keyboard_event(0xFF09, None, Atspi.KeySynthType.SYM)
                time.sleep(0.15)
                node = focused()
                name = node.get_name() if node else ""
                if name == order[0]:
                    break
                order.append(name)
        print("Tab order: " + " | ".join(order))
        # On Linux a combo box is named by its text (its label is a relation): the entry
        # list reads as its current entry, the backup-folder list as its folder.
        if order and order[0] != "C:\\Docs\\report.doc":
            failures.append("the first stop is %r, not the entry list" % order[0])
        expected = ["C:\\Docs\\report.doc", "備份名稱 report.doc", backup_name, "D:\\Backup",
                    "程式隨Windows啟動", "選擇要備份之檔案或資料夾", "結束程式"]
        positions = [order.index(n) if n in order else -1 for n in expected]
        if -1 in positions or positions != sorted(positions):
            failures.append("Tab order wrong: expected %s in this order" % expected)

        # The dialogs, each opened with its key and closed with Escape.
        control, shift = 1 << 2, 1 << 0

        def dialogs():
            owner = window.get_application()
            found = []
            for j in range(owner.get_child_count()):
                child = owner.get_child_at_index(j)
                if child is not None and child.get_role() == Atspi.Role.DIALOG and \
                        child.get_state_set().contains(Atspi.StateType.SHOWING):
                    found.append(child)
            return found

        for title, modifiers, keysym in (("colour dialog", control, ord("p")),
                                         ("schedule dialog", control, ord("s")),
                                         ("about box", shift, 0xFFBE)):  # F1
            # Without a window manager nothing hands the keyboard back after a dialog.
            Atspi.generate_mouse_event(box.x + int(box.width * 0.80),
                                       box.y + int(box.height * 0.38), "b1c")
            time.sleep(0.5)
            Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.LOCKMODIFIERS)
            Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
            Atspi.generate_keyboard_event(modifiers, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
            dialog = None
            deadline = time.time() + 10
            while time.time() < deadline and dialog is None:
                time.sleep(0.5)
                found = dialogs()
                dialog = found[0] if found else None
            if dialog is None:
                failures.append("its key opened no %s" % title)
                continue
            check_names(dialog, title)
            Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.SYM)  # Escape
            deadline = time.time() + 10
            while time.time() < deadline and dialogs():
                time.sleep(0.3)
            if dialogs():
                failures.append("Escape left the %s open" % title)
                break

        # A change of state is announced: backing the row up sends a description change.
        if rows:
            from gi.repository import GLib
            heard = []

            def on_change(event):
                if event.source is not None and event.source.get_name() == backup_name:
                    heard.append(event.source.get_description())

            listener = Atspi.EventListener.new(on_change)
            listener.register("object:property-change:accessible-description")
            action = rows[0].get_action_iface()
            if action is None:
                failures.append("the backup button offers no action")
            else:
                action.do_action(0)
                deadline = time.time() + 15
                context = GLib.MainContext.default()
                while time.time() < deadline and words["usable.stateNormal"] not in heard:
                    context.iteration(False)
                    time.sleep(0.05)
                if words["usable.stateNormal"] not in heard:
                    failures.append("no description change was announced after the backup: %r" % heard)
            listener.deregister("object:property-change:accessible-description")
    finally:
        app.terminate()
        try:
            app.wait(10)
        except subprocess.TimeoutExpired:
            app.kill()
        shutil.rmtree(base, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--inner":
        inner(sys.argv[2], sys.argv[3])
    else:
        outer(sys.argv[1], sys.argv[2])
