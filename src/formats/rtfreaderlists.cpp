// The reader's lists: their tables, kept as written for a save, and the
// labels it makes for paragraphs that show none.

#include "formats/rtfreading.h"

namespace platform::rtf {

// Gathers the last level's \leveltext characters, first using up fallback characters still to
// skip; a ';' written as a byte ends the text, and at most 256 are kept.
void Reader::levelCharacter(char16_t value, bool byte) {
    if (m_lists.empty() || m_lists.back().levels.empty())
        return;
    ListLevel& level = m_lists.back().levels.back();
    if (m_skipFallback > 0) {
        --m_skipFallback;
    } else if (byte && value == u';') {
        level.textEnded = true;
    } else if (!level.textEnded && level.text.size() < 256) {
        level.text.append({value, byte});
    }
}

// The list tables go into the document, with font numbers mapped to names, only when their braces
// and escapes check out, so a save can write them back as read.
void Reader::keepForTheWriter() {
    QTextDocument& document = *m_cursor.document();
    if (!m_listTables.isEmpty() && wellFormed(m_listTables)) {
        KeptLists lists{m_listTables, {}};
        for (auto it = m_fonts.cbegin(); it != m_fonts.cend(); ++it)
            lists.fonts.insert(it.key(), it->name);
        document.addResource(QTextDocument::UserResource, keptListsName(),
                             QVariant::fromValue(lists));
    }
    if (m_unkept)
        setUnkeptKinds(document, m_unkept);
}

// Checks that braces balance and never close more than opened, and that each \' has two hex
// digits: `{\'4}` fails. Any \bin fails, since its raw bytes cannot be scanned this way.
bool Reader::wellFormed(const QByteArray& rtf) {
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0)
                return false;
        } else if (c == '\\' && i + 1 < rtf.size()) {
            // The character after a backslash is consumed, so `\{` and `\}` do not count as
            // braces.
            const char next = rtf[++i];
            if (next == '\'') {
                if (i + 2 >= rtf.size() || !std::isxdigit(uchar(rtf[i + 1])) ||
                    !std::isxdigit(uchar(rtf[i + 2])))
                    return false;
                i += 2;
            } else if (next == 'b' && rtf.mid(i, 3) == "bin") {
                return false;
            }
        }
    }
    return depth == 0;
}

// Walks back from a control word over spaces, CR, LF and one \* to the brace that opens its group:
// for `{\*\listtable` it returns the brace's offset, else -1.
qsizetype Reader::groupStartBefore(qsizetype wordStart) const {
    qsizetype at = wordStart - 1;
    const auto skipSpace = [&] {
        while (at >= 0 && (m_data[at] == ' ' || m_data[at] == '\r' || m_data[at] == '\n'))
            --at;
    };
    skipSpace();
    if (at >= 1 && m_data[at] == '*' && m_data[at - 1] == '\\') {
        at -= 2;
        skipSpace();
    }
    return at >= 0 && m_data[at] == '{' ? at : -1;
}

// Pending text is flushed first so the label is a run of its own.
void Reader::putLabel(const Label& label) {
    if (label.text.isEmpty() || !affordable(label.text.size()))
        return;
    flush();
    // Marked as the label, which a save writes as the list's own.
    QTextCharFormat f = currentFormat();
    if (!label.family.isEmpty())
        f.setFontFamilies(QStringList{label.family});
    f.setProperty(ListLabelProperty, true);
    insertRun(label.text, f);
    m_labelShown = true;
}

const ListOverride* Reader::listOverride(qint64 number) const {
    // Newest first, so a later override with the same number wins.
    for (auto it = m_overrides.crbegin(); it != m_overrides.crend(); ++it)
        if (it->number == number)
            return &*it;
    return nullptr;
}

const List* Reader::list(qint64 id) const {
    // Newest first, so a later list with the same id wins.
    for (auto it = m_lists.crbegin(); it != m_lists.crend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

// Counts each list paragraph and builds its label from the level text; the count advances even
// when the label is not shown.
Reader::Label Reader::listLabel() {
    const State& s = state();
    const ListOverride* over = s.listOverride > 0 ? listOverride(s.listOverride) : nullptr;
    const List* in = over ? list(over->listId) : nullptr;
    if (!in || s.listLevel >= int(in->levels.size()))
        return {};
    m_counted = true;
    const int at = s.listLevel;
    const std::vector<ListLevel>& levels = in->levels;
    ListCount& count = m_counts[over->listId];
    // Overrides are remembered by number, so their restarts apply once.
    if (!m_overridesUsed.contains(over->number)) {
        // An override that starts its levels anew does so where first used.
        m_overridesUsed.insert(over->number);
        for (int l = 0; l < listLevels; ++l) {
            if (over->restart[l]) {
                count.value[l] = over->startAt[l] - 1;
                count.started[l] = true;
            }
        }
    }
    // The levels below start again, unless they say they go on.
    for (int l = at + 1; l < listLevels; ++l)
        if (l >= int(levels.size()) || !levels[l].noRestart)
            count.started[l] = false;
    // A level not yet started takes its startAt, a started one adds one: with startAt 1,
    // paragraphs read 1, 2, and a paragraph at a higher level makes this level begin again at 1.
    count.value[at] = count.started[at] ? count.value[at] + 1 : levels[at].startAt;
    count.started[at] = true;

    const ListLevel& level = levels[at];
    if (level.text.isEmpty())
        return {};
    const int font = level.font >= 0 ? level.font : s.font;
    // The first character is the text's length: a byte gives it as a value, otherwise the rest of
    // the text counts. For \'02\'00. the length is 2: number of level 0, then ".".
    const qsizetype length = level.text[0].byte ? level.text[0].value : level.text.size() - 1;
    Label label;
    QByteArray bytes;
    // Bytes in a row are decoded together in the level's font, so multibyte code pages combine.
    const auto decodeBytes = [&] {
        if (!bytes.isEmpty())
            label.text += decodeRun(bytes, font);
        bytes.clear();
    };
    for (qsizetype i = 1; i <= length && i < level.text.size(); ++i) {
        const ListLevel::Character c = level.text[i];
        // Without \levelnumbers, any value below 9 is taken as a level number.
        const bool number = level.hasNumbers ? level.numbers.contains(int(i)) : c.value < 9;
        if (number && c.value < listLevels) {
            decodeBytes();
            const int l = c.value;
            // Numbers of deeper levels are left out; a legal level writes the higher levels in
            // format 0.
            if (l <= at) {
                const int value = count.started[l] ? count.value[l] : levels[l].startAt;
                label.text += formatNumber(value, level.legal && l < at ? 0 : levels[l].format);
            }
        } else if (c.byte) {
            bytes += char(c.value);
        } else {
            decodeBytes();
            label.text += unicodeIn(font, c.value);
        }
    }
    decodeBytes();
    // Control characters are removed; a label left empty is no label.
    label.text.removeIf([](QChar c) { return c.unicode() < 0x20; });
    if (label.text.isEmpty())
        return {};
    // follow 0 adds a tab, 1 a space, any other value nothing.
    label.text += level.follow == 0   ? QStringLiteral("\t")
                  : level.follow == 1 ? QStringLiteral(" ")
                                      : QString();
    // Private-use characters need the level's own font to show, so its family goes with the label.
    if (level.font >= 0 && std::any_of(label.text.cbegin(), label.text.cend(), [](QChar c) {
            return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
        }))
        label.family = m_fonts.value(level.font).name;
    return label;
}

// Shows the label once per paragraph; if it was placed earlier but not counted, it is counted now
// so numbering stays in step. Hidden labels are not shown, nor blank ones where m_asideOpening
// holds text.
void Reader::listParagraphEnds() {
    if (state().destination != Destination::Text)
        return;
    if (!m_labelDone) {
        m_labelDone = true;
        const Label label = listLabel();
        if (!state().hidden && !label.text.isEmpty() &&
            (m_asideOpening.isEmpty() || !isBlank(label.text))) {
            openRun();
            putLabel(label);
        }
    } else if (!m_counted) {
        listLabel();
    }
    // Both reset for the next paragraph.
    m_labelDone = m_counted = false;
}

// listScope is 0 outside a list, 1 in \list and 2 in \listlevel; a level beyond listLevels has its
// group skipped, and numbers are clamped to ±32767.
void Reader::listTableWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    if (s.listScope > 0 && m_lists.empty())
        return;
    const int value = int(std::clamp<qint64>(param, -32767, 32767));
    if (k == Word::list && atGroupStart && s.listScope == 0) {
        m_lists.emplace_back();
        s.listScope = 1;
    } else if (s.listScope == 1 && k == Word::listlevel && atGroupStart) {
        if (m_lists.back().levels.size() < listLevels) {
            m_lists.back().levels.emplace_back();
            s.listScope = 2;
        } else {
            s.destination = Destination::Skip;
        }
    } else if (s.listScope == 1 && k == Word::listid && hasParam) {
        m_lists.back().id = param;
    } else if (s.listScope == 2 && !m_lists.back().levels.empty()) {
        ListLevel& level = m_lists.back().levels.back();
        if ((k == Word::levelnfc || k == Word::levelnfcn) && hasParam) {
            level.format = value;
        } else if (k == Word::levelstartat && hasParam) {
            level.startAt = value;
        } else if (k == Word::levelfollow && hasParam) {
            level.follow = value;
        } else if (k == Word::levelnorestart) {
            level.noRestart = !hasParam || param != 0;
        } else if (k == Word::levellegal) {
            level.legal = !hasParam || param != 0;
        } else if (k == Word::f && hasParam) {
            level.font = int(param);
        } else if (k == Word::leveltext && atGroupStart) {
            s.destination = Destination::LevelText;
            level.text.clear();
            level.textEnded = false;
        } else if (k == Word::levelnumbers && atGroupStart) {
            s.destination = Destination::LevelNumbers;
            level.numbers.clear();
            level.hasNumbers = true;
        }
    }
}

// Each \lfolevel takes the next level index in order; restarts and start values for levels past
// listLevels are ignored.
void Reader::listOverrideWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    if (k == Word::listoverride && atGroupStart && s.listScope == 0) {
        m_overrides.emplace_back();
        s.listScope = 1;
        return;
    }
    if (s.listScope == 0 || m_overrides.empty())
        return;
    ListOverride& over = m_overrides.back();
    if (s.listScope == 1 && k == Word::listid && hasParam) {
        over.listId = param;
    } else if (s.listScope == 1 && k == Word::ls && hasParam) {
        over.number = param;
    } else if (s.listScope == 1 && k == Word::lfolevel && atGroupStart) {
        // The override's levels come in the list's order.
        s.listScope = 2;
        s.listLevel = over.levels++;
    } else if (s.listScope == 2 && s.listLevel < listLevels) {
        if (k == Word::listoverridestartat)
            over.restart[s.listLevel] = true;
        else if (k == Word::levelstartat && hasParam)
            over.startAt[s.listLevel] = int(std::clamp<qint64>(param, -32767, 32767));
    }
}

} // namespace platform::rtf
