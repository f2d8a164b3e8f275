"""End to end: start-up, tool switching and exit on the real binary."""

import harness

TOOLS = [
    ("Scrivo", "Tavrin Scrivo Express"),
    ("Clip", "Tavrin Clip"),
    ("Notes", "Tavrin Notes"),
    ("Timer ", "Tavrin Timer"),
    ("PictureEdit", "Tavrin Picture Edit"),
]
WINDOWS = [title for _, title in TOOLS]


def visible_windows(suite):
    shown = []
    for title in WINDOWS:
        for acc in suite.find_all(name=title):
            if acc.getRoleName() in ("internal frame", "frame", "panel", "filler") and suite.showing(acc):
                shown.append(title)
                break
    return shown


def test_startup_switching_and_exit():
    suite = harness.Suite(harness.binary())
    try:
        frame = suite.find(role="frame")
        assert frame.name.startswith("Tavrin Dovra to Go"), frame.name
        suite.wait_for(lambda: visible_windows(suite) == ["Tavrin Picture Edit"],
                       "the picture editor alone")
        for caption, title in TOOLS:
            button = suite.find(role="push button", name=caption)
            suite.press(button)
            suite.wait_for(lambda: visible_windows(suite) == [title], title + " alone")
        menu_bar = suite.find(role="menu bar")
        file_menu = suite.find(role="menu item", name="File", root=menu_bar)
        exit_item = suite.find(role="menu item", name="Exit", root=file_menu)
        suite.press(exit_item)
        code = suite.wait_exit()
        assert code == 0, "exit code %r" % code
    finally:
        suite.close()


if __name__ == "__main__":
    harness.run([test_startup_switching_and_exit])
