// What the reader shows beside text: fields, note marks and pictures.

#include "formats/rtfreading.h"

namespace platform::rtf {

// Pieces of instruction text join the innermost open field until the total would pass
// LongestLinkInstruction; from then the field is marked too long and every later piece is dropped,
// so a cut-off instruction never counts as whole.
void Reader::instruction(const QString& s) {
    if (m_fields.empty())
        return;
    Field& field = m_fields.back();
    if (field.instruction.size() + s.size() > LongestLinkInstruction)
        field.tooLong = true;
    else if (!field.tooLong)
        field.instruction += s;
}

// Splits on white space; a quoted run is one token without its quotes and may hold spaces, and a
// quote also ends a bare word, so `HYPERLINK "a b"x` gives HYPERLINK, a b, x.
QStringList Reader::fieldTokens(const QString& instruction) {
    QStringList t;
    for (qsizetype i = 0; i < instruction.size();) {
        if (instruction[i].isSpace()) {
            ++i;
            continue;
        }
        QString token;
        if (instruction[i] == u'"') {
            for (++i; i < instruction.size() && instruction[i] != u'"'; ++i)
                token += instruction[i];
            // Steps past the closing quote; an unclosed quote runs to the end.
            ++i;
        } else {
            for (; i < instruction.size() && !instruction[i].isSpace() && instruction[i] != u'"';
                 ++i)
                token += instruction[i];
        }
        t += token;
    }
    return t;
}

// Shows the character a SYMBOL field names when the field has no result: `SYMBOL 0xF0B7 \f
// "Symbol"` gives code 0xF0B7 in that font; a number that does not parse shows nothing.
void Reader::emptyField(const QString& instruction) {
    if (state().destination != Destination::Text)
        return;
    const QStringList t = fieldTokens(instruction);
    if (t.size() < 2 || t[0].compare(u"SYMBOL", Qt::CaseInsensitive) != 0)
        return;
    bool ok = false;
    const uint code = t[1].startsWith(u"0x", Qt::CaseInsensitive) ? t[1].mid(2).toUInt(&ok, 16)
                                                                  : t[1].toUInt(&ok);
    if (!ok)
        return;
    QString fontName;
    double points = 0;
    bool unicode = false;
    bool shiftJis = false;
    for (qsizetype i = 2; i < t.size(); ++i) {
        const QString option = t[i].toLower();
        if (option == u"\\f" && i + 1 < t.size())
            fontName = t[++i];
        else if (option == u"\\s" && i + 1 < t.size())
            points = t[++i].toDouble();
        else if (option == u"\\u")
            unicode = true;
        else if (option == u"\\j")
            shiftJis = true;
    }
    // The font it names, else the field's own.
    int font = state().font;
    // A named font is looked up by name, ignoring case; a name missing from the table is judged as
    // a glyph font by its name alone.
    bool inTable = true;
    if (!fontName.isEmpty()) {
        inTable = false;
        for (auto it = m_fonts.cbegin(); it != m_fonts.cend() && !inTable; ++it) {
            if (it->name.compare(fontName, Qt::CaseInsensitive) == 0) {
                font = it.key();
                inTable = true;
            }
        }
    }
    const bool glyphs = inTable ? isGlyphFont(font) : isGlyphFontName(fontName);
    const bool symbol = glyphs && isSymbolFontName(inTable ? m_fonts.value(font).name : fontName);
    QString shown;
    // A code above 0xFF is two bytes, high first: 0x82A0 is decoded from 0x82 0xA0 in code page
    // 932.
    if (shiftJis) {
        QByteArray bytes;
        if (code > 0xFF)
            bytes += char((code >> 8) & 0xFF);
        bytes += char(code & 0xFF);
        shown = decodeRunIn(bytes, 932);
    } else if (glyphs && ((code >= 0xF020 && code <= 0xF0FF) || (!unicode && code <= 0xFF))) {
        shown = symbolCharacter(uchar(code & 0xFF), symbol);
    } else if (unicode || code > 0xFF) {
        const char32_t c = code;
        // Code points past 0x10FFFF and surrogates leave nothing to show.
        if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
            shown = QString::fromUcs4(&c, 1);
    } else {
        shown = decodeRunIn(QByteArray(1, char(code)),
                            inTable ? nameCodePage(font) : documentCodePage());
    }
    QTextCharFormat f = currentFormat();
    if (!fontName.isEmpty())
        f.setFontFamilies(QStringList{fontName});
    // Sizes outside 1..largestPoints keep the current size.
    if (points >= 1 && points <= largestPoints)
        f.setFontPointSize(points);
    if (affordable(shown.size()))
        append(shown, &f);
}

// Inside a note the mark shows that note's own number; in body text it shows the next footnote
// number and remembers where it went, so rewriteMark can replace it once the note's own mark is
// known.
void Reader::noteMark() {
    const State& s = state();
    if (s.destination != Destination::Text)
        return;
    if (s.inNote) {
        const QString n = formatNumber(s.note, s.endnote ? m_endnoteFormat : m_footnoteFormat);
        if (s.note > 0 && affordable(n.size()))
            text(n);
        return;
    }
    flush();
    const QString n = formatNumber(m_footnoteNext, m_footnoteFormat);
    m_markStart = -1;
    if (affordable(n.size())) {
        text(n);
        // Only when the number is the tail of the pending text can its position be found after
        // flushing; otherwise m_markStart stays -1 and nothing is remembered.
        if (m_pending.endsWith(n)) {
            flush();
            m_markStart = m_cursor.position() - n.size();
            m_markLength = n.size();
        }
    }
    m_markWaiting = true;
}

// Needs m_markStart set by noteMark; the new number keeps the old mark's format, the produced
// count moves by the difference ("9" to "10" adds one) and the mark can be rewritten only once.
void Reader::rewriteMark(const QString& n) {
    QTextCursor c(m_cursor.document());
    c.setPosition(int(m_markStart));
    c.setPosition(int(m_markStart + m_markLength), QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    c.insertText(n, f);
    m_produced += n.size() - m_markLength;
    m_markStart = -1;
}

void Reader::finishPicture() {
    const State& s = state();
    // Taken out first, so the next picture starts empty even when this one is not shown.
    PictureReading picture = std::exchange(m_picture, PictureReading());
    if (s.destination != Destination::Text || s.hidden)
        return;
    QTextImageFormat format = picture.finish(*m_cursor.document(), m_pictureBudget);
    // An empty name means finish refused the picture (over budget, damaged), which is noted as
    // unkept.
    if (format.name().isEmpty()) {
        m_unkept |= Unkept::Pictures;
        return;
    }
    if (m_shapeDepth) {
        // A shape's picture takes the size of the shape's frame.
        m_shapeHadPicture = true;
        const auto& [left, top, right, bottom] = m_shapeFrame;
        if (right > left && bottom > top) {
            // The frame is in twips, 15 to a pixel: a frame 1440 twips wide gives 96.
            format.setWidth((right - left) / 15.0);
            format.setHeight((bottom - top) / 15.0);
        }
    }
    // Pending text and paragraph go in first, so the picture lands after the text before it; it
    // counts as one produced character.
    openContent();
    flush();
    startPendingParagraph();
    m_cursor.insertImage(format);
    ++m_produced;
}

// Acts only for the field whose result group is directly inside it. Other fields than HYPERLINK
// and SYMBOL are noted as unkept; for a link, the first bare token is the target and \l adds a
// place, so `HYPERLINK "a.html" \l "top"` gives a.html#top.
void Reader::fieldResult(State& s) {
    if (m_fields.empty() || m_fields.back().depth != int(m_states.size()) - 1)
        return;
    const QStringList t = fieldTokens(m_fields.back().instruction);
    if (t.isEmpty())
        return;
    if (t[0].compare(u"HYPERLINK", Qt::CaseInsensitive) != 0) {
        if (t[0].compare(u"SYMBOL", Qt::CaseInsensitive) != 0)
            m_unkept |= Unkept::Fields;
        return;
    }
    // Half an address would lead elsewhere: the text stays, without the link.
    if (m_fields.back().tooLong) {
        m_unkept |= Unkept::LongLinks;
        return;
    }
    QString target;
    QString place;
    for (qsizetype i = 1; i < t.size(); ++i) {
        const QString option = t[i].toLower();
        if (option == u"\\l" && i + 1 < t.size())
            place = t[++i];
        else if ((option == u"\\o" || option == u"\\t") && i + 1 < t.size())
            ++i; // a tip, a frame: not kept
        else if (!option.startsWith(u'\\') && target.isEmpty())
            target = t[i];
    }
    if (!place.isEmpty())
        target += u'#' + place;
    if (target.isEmpty() || m_links.size() >= 65535)
        return;
    m_links.append(target);
    // One-based, so a link of 0 means none; at most 65535 are kept.
    s.link = int(m_links.size());
}

} // namespace platform::rtf
