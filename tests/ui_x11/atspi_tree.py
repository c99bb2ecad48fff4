"""The window as a screen reader sees it, through the AT-SPI tree: every control that takes the
focus has a role and a name, the controls carry the names of their labels, the links their
tooltips as descriptions, the title of a running batch reaches the reader as the window's name,
and the failure link opens the details view under its title.

Run by atspi_tree.sh, which starts the program on Xvfb with a private session bus."""
import sys
import time

import pyatspi

EXPECTED = {
    # (role, name): description, or None for any
    ("list", "カテゴリ"): None,
    ("list", "変換後のファイル形式"): None,
    ("text", "保存先フォルダ"): None,
    ("progress bar", "ファイルの進行状況"): None,
    ("progress bar", "全体の進行状況"): None,
    ("push button", "希望の形式がない！！"): "変換形式の追加依頼はコチラからお願いします",
    ("push button", "スレミル"): "掲示板ブラウザ「スレミル」もよろしくお願いします",
    ("push button", "終了"): None,
    ("push button", "設定保存"): None,
}
failures = []


def fail(text):
    failures.append(text)
    print("atspi_tree: " + text, file=sys.stderr)


def wait_for(what, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = what()
        if value:
            return value
        time.sleep(0.05)
    return None


def the_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "reelmorph":
            return app
    return None


def walk(node, depth=0):
    yield node
    if depth < 8:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from walk(child, depth + 1)


def window_named(app, test):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and test(window.name):
            return window
    return None


app = wait_for(the_app)
if app is None:
    print("atspi_tree: the program never appeared on the accessibility bus", file=sys.stderr)
    sys.exit(1)
dialog = wait_for(lambda: app.childCount > 0 and app.getChildAtIndex(0))
if dialog is None or dialog.getRoleName() != "dialog":
    print("atspi_tree: no window", file=sys.stderr)
    sys.exit(1)

# The batch of the file on the command line runs: its titles must reach the reader.
names = set()
end = time.monotonic() + 60
while time.monotonic() < end:
    name = dialog.name
    names.add(name)
    if "件失敗" in name:  # the batch's end: 完了! (1件失敗)
        break
    time.sleep(0.02)
print("window names seen:", sorted(names))
if not any("実行中" in name for name in names):
    fail("no step title reached the reader as the window's name: %s" % sorted(names))
if not any("件失敗" in name for name in names):
    fail("the batch's end never reached the reader as the window's name")
if len(names) < 2:
    fail("the window's name did not follow its title: %s" % sorted(names))

seen = {}
for node in walk(dialog):
    role, name = node.getRoleName(), node.name
    seen[(role, name)] = node.description
    if node.getState().contains(pyatspi.STATE_FOCUSABLE) and (not name.strip() or not role):
        fail("a control that takes the focus has no name: role %r, parent %r" %
             (role, node.parent.name if node.parent else None))
for key, description in EXPECTED.items():
    if key not in seen:
        fail("missing: %s %r" % key)
    elif description is not None and seen[key] != description:
        fail("%s %r describes itself as %r" % (key + (seen[key],)))

# The failure link: a control with a name, reached by the keyboard; Return opens the details.
link = [n for n in walk(dialog) if n.getRoleName() == "label" and "件失敗" in n.name]
if not link:
    fail("no failure link after the failed batch")
else:
    state = link[0].getState()
    if not state.contains(pyatspi.STATE_FOCUSABLE):
        fail("the failure link takes no focus")
    link[0].queryComponent().grabFocus()
    if not wait_for(lambda: link[0].getState().contains(pyatspi.STATE_FOCUSED), 10):
        fail("the failure link did not take the focus")
    print("focus on the link", flush=True)
    # atspi_tree.sh presses Return now.
    details = wait_for(lambda: window_named(app, lambda name: name == "変換に失敗したファイル"), 20)
    if details is None:
        fail("the details view did not open under its title: %s" %
             [app.getChildAtIndex(i).name for i in range(app.childCount)])
    else:
        for node in walk(details):
            if node.getState().contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip():
                fail("in the details view, a %s without a name" % node.getRoleName())

sys.exit(1 if failures else 0)
