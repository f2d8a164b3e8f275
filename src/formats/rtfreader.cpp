/*
 * Reads RTF bytes into a document in one pass and one edit block. run sends braces to group
 * handling, where each group starts as a copy of the State around it, backslashes to control words
 * and symbols, hex data inside a picture to PictureReading, and other bytes to plainRun or
 * plainByte. Text gathers in m_pending and reaches the document through flush, in the current
 * group's format, so flush must come before any group change alters that format. A \par only marks
 * a paragraph as pending; startPendingParagraph inserts its block when something is next written,
 * so a closing \par leaves no empty paragraph. read returns false for data that is not RTF or
 * nests too deep.
 */
#include "formats/rtfreader.h"

#include "formats/rtfreading.h"

namespace platform::rtf {

void Reader::run() {
    m_cursor.beginEditBlock();
    m_states.reserve(64);
    m_states.push_back(State{});
    while (m_pos < m_data.size() && !m_states.empty()) {
        // keepGoing is asked once for each 65536 bytes, with the position reached; when it answers
        // false the reading stops, and what was read so far is still flushed, finished and kept.
        if (m_keepGoing && m_pos >= m_checkpoint) {
            if (!m_keepGoing(m_pos))
                break;
            m_checkpoint = m_pos + 65536;
        }
        const char c = m_data[m_pos];
        if (c == '{') {
            ++m_pos;
            // A group nested past MaxDepth is passed over whole, contents and all, and tooDeep
            // makes read() return false.
            if (int(m_states.size()) >= MaxDepth) {
                m_tooDeep = true;
                skipGroup();
                continue;
            }
            // Text gathered so far goes in with the outer group's format, before the new group's
            // copy of the state can change it.
            flush();
            m_states.push_back(m_states.back());
            // The brackets and the aside's start belong to the group that opened them.
            m_states.back().brackets = false;
            m_states.back().opensAside = false;
            m_groupStart = true;
            continue;
        }
        if (c == '}') {
            ++m_pos;
            flush();
            endGroup();
            continue;
        }
        if (c == '\\') {
            controlSymbolOrWord();
            continue;
        }
        m_groupStart = false;
        if (state().destination == Destination::Picture) {
            const qsizetype end =
                m_keepGoing ? std::min<qsizetype>(m_data.size(), m_checkpoint) : m_data.size();
            // Runs of hex digits are taken in one call, stopping at the checkpoint as plainRun
            // does; when none is taken, the byte falls through to plainByte, which marks the
            // picture damaged.
            const qsizetype at = m_picture.hex(m_data.constData(), m_pos, end);
            if (at > m_pos) {
                m_pos = at;
                continue;
            }
        }
        if (plainRun())
            continue;
        ++m_pos;
        // Line breaks in the file are not text.
        if (c == '\r' || c == '\n')
            continue;
        plainByte(c);
    }
    flush();
    // A last \par ends the last paragraph; it starts no empty one.
    if (!m_paragraphPending)
        finishParagraph();
    // Every table still open is closed, down to depth 0.
    m_tables.closeTo(m_cursor, 0);
    // A picture the file ends in is cut short.
    if (std::any_of(m_states.cbegin(), m_states.cend(),
                    [](const State& s) { return s.destination == Destination::Picture; }))
        m_unkept |= Unkept::Pictures;
    keepForTheWriter();
    m_cursor.endEditBlock();
}

void Reader::endGroup() {
    const Destination ending = state().destination;
    const int depth = int(m_states.size());
    // A group nested inside the picture's own group ends without finishing it; only the picture's
    // outermost group does.
    const bool endsPicture =
        ending == Destination::Picture &&
        (depth < 2 || m_states[std::size_t(depth) - 2].destination != Destination::Picture);
    // m_pos is already past this group's '}', so the kept slice runs from m_listGroupStart through
    // the closing brace.
    if (depth == m_listGroupDepth) {
        m_listTables += QByteArrayView(m_data).sliced(m_listGroupStart, m_pos - m_listGroupStart);
        m_listGroupDepth = 0;
    }
    if (depth == m_shapeDepth) {
        m_unkept |= m_shapeHadPicture ? Unkept::PicturePlaces : Unkept::Shapes;
        m_shapeDepth = 0;
    }
    // The paragraph's depth in tables may change with the group.
    if (depth >= 2 && m_states[std::size_t(depth) - 2].tableDepth != state().tableDepth)
        m_placeDue = true;
    if (state().brackets) {
        // The footnote or text box ends; one that showed nothing has no
        // brackets either.
        if (m_asideOpening.isEmpty()) {
            m_pending += u']';
            flush();
        }
        m_asideOpening.clear();
    }
    if (state().opensAside) {
        m_labelDone = state().outerLabelDone;
        m_counted = state().outerCounted;
    }
    m_outerAlignment = state().alignment;
    // Checked before the pop, since a field records the depth of the group that holds it.
    const bool closesField = !m_fields.empty() && m_fields.back().depth == int(m_states.size());
    m_states.pop_back();
    // Only after the pop, and only when some group remains around the picture.
    if (endsPicture && !m_states.empty())
        finishPicture();
    if (closesField) {
        const Field field = std::move(m_fields.back());
        m_fields.pop_back();
        // A field whose group added nothing to what shownSoFar counts goes to emptyField with its
        // instruction.
        if (!m_states.empty() && shownSoFar() == field.shownAt)
            emptyField(field.instruction);
    }
    if (m_states.empty())
        return;
    // The name being gathered is dropped only when the font table itself closes, not when a group
    // inside it does.
    if (ending == Destination::FontTable && m_states.back().destination != Destination::FontTable)
        m_fontName.clear();
}

void Reader::skipGroup() {
    // The opening brace has already been passed, so the skipped group starts one deep.
    int depth = 1;
    while (m_pos < m_data.size() && depth > 0) {
        const char c = m_data[m_pos++];
        if (c == '\\')
            ++m_pos; // an escaped brace does not count
        else if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
}

bool Reader::plainRun() {
    const State& s = state();
    // The fast path holds only while each byte would go straight into m_pending; fallback bytes
    // being skipped, a pending lead byte, a label still due, a tab between cells, a placement or
    // bracket still due, hidden or label text, and glyph fonts all need plainByte.
    if (s.destination != Destination::Text || m_skipFallback > 0 || !m_lead.isEmpty() ||
        !m_labelDone || m_cellEnded || m_placeDue || !m_asideOpening.isEmpty() || s.hidden ||
        s.label || isGlyphFont(s.font))
        return false;
    // The reading stops to report where the byte-by-byte reading would.
    const qsizetype end =
        m_keepGoing ? std::min<qsizetype>(m_data.size(), m_checkpoint) : m_data.size();
    const char* data = m_data.constData();
    qsizetype at = m_pos;
    while (at < end) {
        const uchar c = uchar(data[at]);
        // Only printable ASCII is taken; braces, backslashes, control bytes and bytes of 0x80 and
        // above end the run.
        if (c < 0x20 || c >= 0x80 || c == '{' || c == '}' || c == '\\')
            break;
        ++at;
    }
    // No byte taken, for instance at a line break: the caller reads it byte by byte.
    if (at == m_pos)
        return false;
    m_pending += QLatin1StringView(data + m_pos, at - m_pos);
    m_pos = at;
    return true;
}

void Reader::plainByte(char c) {
    switch (state().destination) {
    case Destination::Text:
        // A byte read in place of a Unicode character is skipped, and counts off one of the
        // fallback bytes still owed.
        if (m_skipFallback > 0) {
            --m_skipFallback;
            return;
        }
        // A plain byte may be the second half of a double-byte character,
        // or a glyph of a symbol font.
        if (uchar(c) < 0x80 && m_lead.isEmpty() && !isGlyphFont(state().font)) {
            // Most text is letters in a paragraph already started.
            if (uchar(c) >= 0x20 && m_labelDone && !m_cellEnded && !m_placeDue &&
                m_asideOpening.isEmpty() && !state().hidden && !state().label)
                m_pending += QLatin1Char(c);
            else
                append(QString(QChar(QLatin1Char(c))));
        } else {
            append(decodeIn(state().font, uchar(c)));
        }
        return;
    case Destination::FontTable:
        // A ';' ends a font entry; cached formats are dropped because they carry family names
        // taken from the font table.
        if (c == ';') {
            m_fonts[m_fontNumber].name = m_fontName.trimmed();
            m_formats.clear();
            m_fontName.clear();
            m_lead.clear();
            m_cachedFont = noFont;
        } else if (m_skipFallback > 0) {
            --m_skipFallback;
        } else if (uchar(c) < 0x80 && m_lead.isEmpty()) {
            m_fontName += QLatin1Char(c);
        } else {
            m_fontName += decodeByte(uchar(c), nameCodePage(m_fontNumber));
        }
        return;
    case Destination::ColourTable:
        if (c == ';') {
            // An entry with no colour words is an invalid colour, which makeFormat treats as
            // automatic.
            m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_formats.clear();
            m_red = m_green = m_blue = 0;
            m_colourSet = false;
        }
        return;
    case Destination::LevelText:
        levelCharacter(uchar(c), true);
        return;
    case Destination::LevelNumbers:
        // Each byte is kept as a number, a place in the level's text; ';' separates them.
        if (c != ';' && !m_lists.empty() && !m_lists.back().levels.empty())
            m_lists.back().levels.back().numbers.append(uchar(c));
        return;
    case Destination::FieldInstruction:
        if (m_skipFallback > 0)
            --m_skipFallback;
        else if (uchar(c) < 0x80)
            instruction(QString(QChar(QLatin1Char(c))));
        else
            instruction(decodeByte(uchar(c), nameCodePage(state().font)));
        return;
    case Destination::Picture:
        m_picture.damage(); // no hex digit, in a picture's data
        return;
    case Destination::ShapeName:
        // The name is kept to 64 characters.
        if (m_shapeProperty.size() < 64)
            m_shapeProperty += QLatin1Char(c);
        return;
    case Destination::ListTable:
    case Destination::ListOverrideTable:
    case Destination::Object:
    case Destination::TableProperties:
    case Destination::Skip:
        return;
    }
}

namespace {

// ASCII only, whatever the locale says: RTF's words are ASCII.
bool isLetter(char c) {
    // As an unsigned byte, anything below 'a' wraps past 26: 'A' | 0x20 is 'a', giving 0, while
    // '@' | 0x20 is 0x60, giving 255.
    return uchar((c | 0x20) - 'a') < 26;
}
bool isDigit(char c) {
    return uchar(c - '0') < 10;
}

} // namespace

void Reader::controlSymbolOrWord() {
    ++m_pos; // the backslash
    if (m_pos >= m_data.size())
        return;
    const char c = m_data[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        controlSymbol(c);
        return;
    }
    const qsizetype start = m_pos;
    // A control word is cut at 32 letters.
    while (m_pos < m_data.size() && isLetter(m_data[m_pos]) && m_pos - start < 32)
        ++m_pos;
    const QByteArrayView word(m_data.constData() + start, m_pos - start);
    bool hasParam = false;
    qint64 param = 0;
    bool negative = false;
    if (m_pos < m_data.size() && m_data[m_pos] == '-') {
        negative = true;
        ++m_pos;
    }
    int digits = 0;
    while (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
        // Only the first ten digits count, so the value stays below 10^10; further digits are
        // passed over but dropped.
        if (digits < 10)
            param = param * 10 + (m_data[m_pos] - '0');
        ++digits;
        ++m_pos;
    }
    hasParam = digits > 0;
    if (negative)
        param = -param;
    if (m_pos < m_data.size() && m_data[m_pos] == ' ')
        ++m_pos; // the delimiter belongs to the word
    controlWord(word, hasParam, param);
}

void Reader::controlSymbol(char c) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
        plainByte(c);
        break;
    case '~':
        text(QString(QChar(QChar::Nbsp)));
        break;
    case '_':
        text(QStringLiteral("\u2011"));
        break;
    case '-':
        break; // an optional hyphen shows nothing
    case '*':
        // An optional destination: skipped unless its word is one we read.
        if (m_groupStart)
            m_optional = true;
        m_groupStart = true; // the word that names it still starts the group
        return;
    case '\'': {
        // Fewer than two bytes left: the data ends here.
        if (m_pos + 2 > m_data.size()) {
            m_pos = m_data.size();
            break;
        }
        bool ok = false;
        // Two hex digits give the byte: \'e9 gives 233; digits that don't parse drop the symbol.
        const int byte = m_data.mid(m_pos, 2).toInt(&ok, 16);
        m_pos += 2;
        if (!ok)
            break;
        if (state().destination == Destination::Text) {
            if (m_skipFallback > 0) {
                --m_skipFallback;
                break;
            }
            append(decodeIn(state().font, uchar(byte)));
        } else if (state().destination == Destination::FontTable) {
            if (m_skipFallback > 0)
                --m_skipFallback;
            else
                m_fontName += decodeByte(uchar(byte), nameCodePage(m_fontNumber));
        } else if (state().destination == Destination::FieldInstruction) {
            if (m_skipFallback > 0)
                --m_skipFallback;
            else
                instruction(decodeByte(uchar(byte), nameCodePage(state().font)));
        } else if (state().destination == Destination::LevelText) {
            levelCharacter(uchar(byte), true);
        } else if (state().destination == Destination::LevelNumbers) {
            // In level numbers, an escaped byte counts just like a plain one.
            plainByte(char(byte));
        }
        break;
    }
    case '\r':
    case '\n':
        paragraph();
        break;
    default:
        break;
    }
    m_groupStart = false;
}

void Reader::text(const QString& s) {
    if (state().destination != Destination::Text)
        return;
    // A control symbol standing in for a character counts as one fallback byte, whatever its
    // length.
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    append(s);
}

void Reader::append(const QString& s, const QTextCharFormat* format) {
    if (state().hidden || s.isEmpty())
        return;
    // Control characters are no text, nor is an object's place holder
    // (the writer leaves them out too); tabs and line breaks come as
    // control words.
    const auto isText = [](QChar c) {
        return (c.unicode() >= 0x20 || c == u'\t') && c != QChar::ObjectReplacementCharacter;
    };
    QString shown = s; // shared, unless something must go
    // Copied only when something must be removed: "a\x01b" shows as "ab".
    if (!std::all_of(s.cbegin(), s.cend(), isText))
        shown.removeIf([&](QChar c) { return !isText(c); });
    if (shown.isEmpty())
        return;
    // Space alone does not open a footnote's or a text box's brackets.
    if (!m_asideOpening.isEmpty() && isBlank(shown))
        return;
    openContent();
    // The list label is taken as shown, so blockKey keeps the paragraph in its list.
    if (state().label)
        m_labelShown = true;
    if (format)
        insertRun(shown, *format);
    else
        m_pending += shown;
}

bool Reader::isBlank(const QString& s) {
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSpace(); });
}

void Reader::openContent() {
    // Placement comes before any text, so the text lands in its cell or table.
    if (m_placeDue)
        placeContent();
    openRun();
    // The first content of a paragraph is preceded by its list label.
    if (!m_labelDone) {
        m_labelDone = true;
        putLabel(listLabel());
    }
}

void Reader::openRun() {
    m_cellJustEnded = false;
    if (m_cellEnded) {
        // Cells of a row stand in one paragraph, a tab apart.
        m_cellEnded = false;
        m_pending += u'\t';
    }
    // A footnote's or text box's opening bracket waits until something shown comes after it.
    if (!m_asideOpening.isEmpty())
        m_pending += std::exchange(m_asideOpening, QString());
}

QTextCharFormat Reader::currentFormat() {
    const State& s = m_states.back();
    const FormatKey key{s.font,   s.halfPoints, s.colour, s.bold,
                        s.italic, s.underline,  s.label,  s.link};
    const auto found = m_formats.constFind(key);
    if (found != m_formats.cend())
        return *found;
    // The cache is keyed on the State fields that makeFormat reads.
    if (m_formats.size() >= 4096)
        m_formats.clear(); // a document of ever new formats keeps no more than these
    return *m_formats.insert(key, makeFormat(s));
}

QTextCharFormat Reader::makeFormat(const State& s) const {
    QTextCharFormat f;
    const QString family = m_fonts.value(s.font).name;
    if (!family.isEmpty())
        f.setFontFamilies(QStringList{family});
    // halfPoints counts half points: 24 gives 12 points.
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    // \cf0 is the automatic colour only where the table starts with an
    // empty entry, which reads as an invalid colour.
    const bool coloured =
        s.colour >= 0 && s.colour < m_colours.size() && m_colours[s.colour].isValid();
    if (coloured)
        f.setForeground(m_colours[s.colour]);
    if (s.label)
        f.setProperty(ListLabelProperty, true);
    if (s.link > 0) {
        f.setAnchor(true);
        // s.link counts from 1 into m_links; 0 means no link.
        f.setAnchorHref(m_links[s.link - 1]);
        // A link the file shows as plain text still shows as a link.
        if (!coloured && !s.underline) {
            f.setForeground(QColor(0x00, 0x00, 0xcc));
            f.setFontUnderline(true);
        }
    }
    return f;
}

void Reader::flush() {
    if (m_pending.isEmpty() || m_states.empty())
        return;
    startPendingParagraph();
    // A pending paragraph is inserted first, so the text goes into its own block.
    m_cursor.insertText(m_pending, currentFormat());
    // m_produced counts the characters written, and one more for each block.
    m_produced += m_pending.size();
    m_pending.clear();
}

void Reader::insertRun(const QString& s, const QTextCharFormat& format) {
    flush();
    startPendingParagraph();
    m_cursor.insertText(s, format);
    m_produced += s.size();
}

Reader::BlockKey Reader::blockKey(bool ending) const {
    // After the document's last brace, its paragraph keeps what it had.
    if (m_states.empty())
        return {m_outerAlignment, 0, 0};
    const State& s = state();
    const ListOverride* over = s.listOverride == 0 ? nullptr : listOverride(s.listOverride);
    if (!over)
        return {s.alignment, 0, 0};
    if (ending && !m_labelShown) {
        const List* in = list(over->listId);
        // text[0] holds the level text's length, so a level with a label of nonzero length that
        // showed no label ends its paragraph outside the list.
        const bool labelled = in && s.listLevel < int(in->levels.size()) &&
                              !in->levels[std::size_t(s.listLevel)].text.isEmpty() &&
                              in->levels[std::size_t(s.listLevel)].text[0].value != 0;
        if (labelled)
            return {s.alignment, 0, 0};
    }
    return {s.alignment, s.listOverride, s.listLevel};
}

void Reader::applyKey(QTextBlockFormat& f, const BlockKey& key) {
    f.setAlignment(key.alignment);
    if (key.list != 0) {
        f.setProperty(ListOverrideProperty, key.list);
        f.setProperty(ListLevelProperty, key.level);
    } else {
        // The same format object is reused, so a paragraph outside any list must lose the
        // properties a previous one set.
        f.clearProperty(ListOverrideProperty);
        f.clearProperty(ListLevelProperty);
    }
}

void Reader::finishParagraph() {
    const BlockKey key = blockKey(true);
    m_labelShown = false;
    // A paragraph the reader started has the format it started with,
    // most often the one it ends with.
    if (m_blockStarted && key == m_blockKey)
        return;
    QTextBlockFormat f = m_cursor.blockFormat();
    applyKey(f, key);
    m_cursor.setBlockFormat(f);
    m_blockKey = key;
}

void Reader::paragraph() {
    if (state().destination != Destination::Text)
        return;
    if (m_placeDue)
        placeContent();
    m_cellJustEnded = false;
    // Order matters: the text is flushed and any pending block inserted, so an empty paragraph
    // still gets its own block, before that block takes its final format.
    listParagraphEnds();
    flush();
    startPendingParagraph();
    finishParagraph();
    m_paragraphPending = true;
    // The character format the next block starts with.
    m_paragraphFormat = currentFormat();
}

void Reader::startPendingParagraph() {
    if (!m_paragraphPending)
        return;
    m_paragraphPending = false;
    m_blockStarted = true;
    m_blockKey = blockKey();
    // The same format object each time, so that the document finds it
    // without hashing it anew.
    if (m_newBlockKey != m_blockKey) {
        applyKey(m_newBlockFormat, m_blockKey);
        m_newBlockKey = m_blockKey;
    }
    m_cursor.insertBlock(m_newBlockFormat, m_paragraphFormat);
    // The block separator counts as one character produced.
    ++m_produced;
}

bool isRtf(const QByteArray& data) {
    return data.startsWith("{\\rtf");
}

bool read(const QByteArray& data, QTextDocument& into, const std::function<bool(qint64)>& keepGoing,
          qint64 pictureBudget) {
    if (!isRtf(data))
        return false;
    Reader reader(data, into, keepGoing, pictureBudget);
    reader.run();
    // A document nested too deep is still read, less the skipped groups, yet reported as failed.
    return !reader.tooDeep();
}

} // namespace platform::rtf
