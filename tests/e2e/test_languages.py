"""End to end in the desktop's language, the real binary read through the
accessibility tree. Started with LANG=de_DE.UTF-8 the suite speaks German:
every control of every window is called as the German catalogue says,
where its layout puts it, no English word of the catalogues shows, and
Qt's own dialogs speak German. The message locale picks the language as it
does for every program: LC_MESSAGES=fr_FR.UTF-8 over a German LANG gives
French, LC_ALL=C over it gives English. The names of the suite, of its
tools and of their windows stay as they are.

No locale is generated on the machine for this: Qt reads the language from
the environment itself.
"""

import catalogue
import harness
import test_screen

TOOL_NAMES = ["Scrivo", "PictureEdit", "Clip", "Notes", "Timer "]


def translated_rows(words, context, rows):
    """test_screen's layout rows, named in the language."""
    out = {}
    for name, (left, top, width, height, parent) in rows.items():
        if name.startswith("description:"):
            shown = "description:" + words.name(context, name.split(":", 1)[1])
        else:
            shown = words.name(context, name)
        out[shown] = (left, top, width, height, words.name(context, parent) if parent else None)
    return out


def names_in(suite, root):
    return {a.name for a in suite.find_all(root=root, showing=True)} - {""}


def menu_names(suite):
    bar = suite.find(role="menu bar")
    return [a.name for a in suite.find_all(role="menu item", root=bar)]


def check_speaks(suite, words):
    english = words.english_names()
    tools = words.name("Orq", "Tools")
    switcher = suite.find(role="tool bar", name=tools)
    assert [a.name for a in suite.find_all(role="push button", root=switcher)] == TOOL_NAMES
    assert suite.app.getChildAtIndex(0).name == "Tavrin Dovra to Go"
    assert menu_names(suite) == [words.name("Orq", "File"), words.name("Orq", "Exit")], \
        menu_names(suite)
    for caption, title, _, rows in test_screen.TOOLS:
        test_screen.press_tool(suite, caption, tools)
        context = catalogue.CONTEXTS[title]
        wanted = translated_rows(words, context, rows)
        # Every control where its layout puts it, found by its name in the
        # language: these names differ from the English ones but for a
        # few (numbers, "Palette", "Magenta"), so English ones are not found.
        if words.language:
            differing = [name for name in wanted if name not in rows]
            assert len(differing) >= len(rows) // 2, (title, differing)
        test_screen.check_controls(suite, title, wanted)
        window = test_screen.window(suite, title)
        shown_english = sorted(names_in(suite, window) & english)
        assert not shown_english, "%s shows English: %s" % (title, shown_english)
    # The text editor's own menus, while it is the active window.
    test_screen.press_tool(suite, "Scrivo", tools)
    menus = menu_names(suite)
    for item in ["File", "Edit", "New", "Open", "Quit", "Cut", "Copy", "Paste"]:
        assert words.name("TextForm", item) in menus, (item, menus)
    assert not set(menus) & english, menus


def check_qt_dialog(suite, words, cancel):
    """The picture editor's size prompt: its words are the suite's, its
    buttons Qt's, both in the language."""
    tools = words.name("Orq", "Tools")
    test_screen.press_tool(suite, "PictureEdit", tools)
    commands = suite.find(role="tool bar", name=words.name("PaintForm", "Picture commands"),
                          showing=True)
    suite.click(suite.find(role="push button", name=words.name("PaintForm", "Size"),
                           root=commands))
    dialog = suite.find(role="dialog", name=words.name("PaintForm", "Resize"), showing=True)
    prompt = words.name("PaintForm", "Please enter the new Width")
    suite.find(role="label", name=prompt, root=dialog)
    suite.press(suite.find(role="push button", name=cancel, root=dialog))
    suite.wait_for(lambda: not suite.find_all(role="dialog", showing=True), "the prompt to close")


def test_german():
    suite = harness.Suite(harness.binary(), env={"LANG": "de_DE.UTF-8"})
    try:
        words = catalogue.Catalogue("de")
        check_speaks(suite, words)
        check_qt_dialog(suite, words, "Abbrechen")
    finally:
        suite.close()


def test_french_by_the_message_locale():
    suite = harness.Suite(harness.binary(), env={"LANG": "de_DE.UTF-8",
                                                 "LC_MESSAGES": "fr_FR.UTF-8"})
    try:
        words = catalogue.Catalogue("fr")
        check_speaks(suite, words)
        check_qt_dialog(suite, words, "Annuler")
    finally:
        suite.close()


def test_english_where_lc_all_says_so():
    suite = harness.Suite(harness.binary(), env={"LANG": "de_DE.UTF-8", "LC_ALL": "C"})
    try:
        words = catalogue.Catalogue()
        assert menu_names(suite) == ["File", "Exit"], menu_names(suite)
        check_qt_dialog(suite, words, "Cancel")
    finally:
        suite.close()


TESTS = [test_german, test_french_by_the_message_locale, test_english_where_lc_all_says_so]

if __name__ == "__main__":
    harness.run(TESTS)
