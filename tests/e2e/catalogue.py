"""The suite's translation catalogues (resources/translations/tavrin_<language>.ts),
read here on their own: what a control is called in a language is what
its catalogue says, with the accelerator's "&" left out, as the
accessibility tree gives it."""

import os
import xml.etree.ElementTree as ET

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "translations")


# The translation context of each window's strings: its form's class.
CONTEXTS = {
    "Tavrin Scrivo Express": "TextForm",
    "Tavrin Picture Edit": "PaintForm",
    "Tavrin Clip": "ClipForm",
    "Tavrin Notes": "NotesForm",
    "Tavrin Timer": "TimerForm",
}


def _shown(text):
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&")


class Catalogue:
    """`language` is "de" or "fr"; None is the source's English."""

    def __init__(self, language=None):
        self.language = language
        self._names = {}
        if language is None:
            return
        root = ET.parse(os.path.join(FOLDER, "tavrin_%s.ts" % language)).getroot()
        for context in root.iter("context"):
            name = context.findtext("name")
            for message in context.iter("message"):
                translation = message.find("translation")
                if translation.get("type") in ("vanished", "obsolete"):
                    continue
                self._names[(name, _shown(message.findtext("source")))] = _shown(
                    translation.text or "")

    def name(self, context, english):
        """What `english` (as shown, without "&") reads as in `context`;
        unchanged where the catalogue has no such string (a number)."""
        return self._names.get((context, english), english)

    def english_names(self):
        """Every English string that reads otherwise in this language: none
        of them may show while the suite speaks it."""
        return {english for (_, english), shown in self._names.items() if shown != english}
