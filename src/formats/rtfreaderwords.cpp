// The reader's control words, by family.

#include "formats/rtfreading.h"

namespace platform::rtf {

// Only the outermost footnote or text box takes the brackets and the opening text; one inside
// another finds aside already set and opens none. Each saves the surrounding paragraph's label and
// count flags in its own group's state, then clears them and its list, so the aside's paragraphs
// start unlabelled and outside any list.
void Reader::beginAside(State& s, const QString& opening) {
    if (!s.aside) {
        s.brackets = true;
        m_asideOpening = opening;
    }
    s.aside = true;
    // Its paragraphs are its own, in no list unless they say so.
    s.opensAside = true;
    s.outerLabelDone = m_labelDone;
    s.outerCounted = m_counted;
    m_labelDone = m_counted = false;
    s.listOverride = 0;
    s.listLevel = 0;
}

// The order of the checks matters. \bin is stepped over first, even in skipped groups. Shape words
// come before the skip check, because a shape's group reads as Skip. Only then do group words,
// destination starts and the families for the current destination get their turn.
void Reader::controlWord(QByteArrayView w, bool hasParam, qint64 param) {
    const Word k = wordOf(w);
    // Both flags hold only for the first word after a brace or a \*; once cleared here, every
    // later word of the group sees them false.
    const bool atGroupStart = m_groupStart;
    const bool optional = m_optional;
    m_groupStart = false;
    m_optional = false;
    State& s = state();

    if (k == Word::bin) {
        flush();
        // Binary data is skipped whole, whatever it holds, unless it is a
        // picture's, which takes what the file has of it.
        const qint64 wanted = std::max<qint64>(0, param);
        // A negative count reads as zero, and a count past the data stops at its end: \bin100 with
        // 40 bytes left steps 40, and the picture is told it was cut short.
        const qint64 there = std::min<qint64>(m_data.size() - m_pos, wanted);
        if (s.destination == Destination::Picture)
            m_picture.binary(QByteArrayView(m_data).sliced(m_pos, there), there < wanted);
        m_pos += there;
        return;
    }
    if (shapeWord(k, w, hasParam, param, atGroupStart))
        return;
    if (s.destination == Destination::Skip)
        return;
    if (groupWord(k, w, hasParam, param, atGroupStart, optional))
        return;
    // A word that starts a destination is done once the state says so; it still reaches the
    // fallback reset at the end.
    if (!destinationStart(k, w, atGroupStart)) {
        if (s.destination != Destination::Text) {
            if (destinationWord(k, hasParam, param, atGroupStart))
                return;
        } else if (k == Word::Unknown) {
            // Most words of a word processor's file: only those known by
            // their spelling alone can mean anything.
            if (!tableWord(k, w, hasParam, param) && !noteWord(k, w, hasParam, param, atGroupStart))
                rowDefinition().word(w, hasParam, param);
        } else if (!paragraphWord(k, hasParam, param, atGroupStart)) {
            // The families are tried in turn, and the first that takes the word stops the rest; a
            // word that none takes is dropped.
            static_cast<void>(tableWord(k, w, hasParam, param) ||
                              noteWord(k, w, hasParam, param, atGroupStart) ||
                              characterWord(k, hasParam, param) || textWord(k, hasParam, param));
        }
    }
    if (k != Word::u)
        m_skipFallback = 0;
}

bool Reader::shapeWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    // Every \shp word with a parameter is taken inside a shape, but only the four sides are kept.
    // \shpleft1200 sets the first entry to 1200, while one like \shpz3 gives -1 and is dropped.
    // Values are held within plus or minus 2^24.
    if (s.inShape && hasParam && w.startsWith("shp")) {
        // The shape's frame, which a picture in it fills.
        const QByteArrayView side = w.sliced(3);
        const int i = side == "left"     ? 0
                      : side == "top"    ? 1
                      : side == "right"  ? 2
                      : side == "bottom" ? 3
                                         : -1;
        if (i >= 0)
            m_shapeFrame[std::size_t(i)] = int(std::clamp<qint64>(param, -(1 << 24), 1 << 24));
        return true;
    }
    // \sn turns to reading a property name and forgets the last one. \sv reads as text only when
    // that name was pib, so the picture inside it is read; any other value stays skipped.
    if (s.inShape && atGroupStart && (k == Word::sn || k == Word::sv)) {
        // A shape's property: its picture, if it is a picture's frame.
        if (k == Word::sn) {
            s.destination = Destination::ShapeName;
            m_shapeProperty.clear();
        } else if (m_shapeProperty == u"pib") {
            s.destination = Destination::Text;
        }
        return true;
    }
    // Clearing inShape keeps the text box's own words from being taken as shape words, and the
    // aside opens with a bare bracket.
    if ((k == Word::shptxt || k == Word::dptxbxtext) && s.inShape && atGroupStart) {
        // A text box's text, in brackets where the shape stands.
        s.destination = Destination::Text;
        s.inShape = false;
        beginAside(s, QStringLiteral("["));
        return true;
    }
    return false;
}

bool Reader::groupWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart,
                       bool optional) {
    State& s = state();
    // Footnotes, shapes and drawing objects open only at a group's start in the text; elsewhere
    // these words fall to the later checks.
    if (atGroupStart && s.destination == Destination::Text &&
        (k == Word::footnote || k == Word::shpinst || k == Word::do_)) {
        if (k == Word::footnote) {
            // A footnote's words, in brackets at the mark. It takes the
            // number of an automatic mark just before it.
            s.inNote = true;
            s.endnote = false;
            s.note = 0;
            // With an automatic mark waiting, the note takes the next footnote number, say 3,
            // leaving 4 for the next one; without such a mark, no mark is kept for rewriting.
            if (m_markWaiting)
                s.note = m_footnoteNext++;
            else
                m_markStart = -1;
            m_markWaiting = false;
            // A footnote's opening has a space before its bracket, unlike a text box's.
            beginAside(s, QStringLiteral(" ["));
            m_unkept |= Unkept::Notes;
        } else {
            // A shape, or a drawing object of older writers: only its
            // text box is text, and its picture, if it is a picture.
            s.destination = Destination::Skip;
            s.inShape = true;
            // Only the outermost shape records its group depth, as the count of states, and resets
            // the picture flag and the frame; a nested shape keeps the outer shape's values.
            if (m_shapeDepth == 0) {
                m_shapeDepth = int(m_states.size());
                m_shapeHadPicture = false;
                m_shapeFrame = {};
            }
        }
        return true;
    }
    // \field recorded the state count, and the instruction's own group adds one state. So only an
    // instruction directly inside the latest field is read; any other \fldinst falls to the
    // destination list, which skips it.
    if (k == Word::fldinst && atGroupStart && s.destination == Destination::Text &&
        !m_fields.empty() && m_fields.back().depth == int(m_states.size()) - 1) {
        // The field's instruction, read for the fields that show what it
        // names when their result is empty.
        s.destination = Destination::FieldInstruction;
        return true;
    }
    // Any other \* group is skipped unread; these four are let through because the reader reads
    // them.
    if (optional && atGroupStart && k != Word::listtable && k != Word::listoverridetable &&
        k != Word::shppict && k != Word::nesttableprops) {
        s.destination = Destination::Skip;
        return true;
    }
    if (k == Word::pict) {
        // A picture, read once: a \nonshppict's copy, or one in a part
        // not shown, is skipped.
        const bool shown = atGroupStart && s.destination == Destination::Text && !s.hidden;
        // m_picture is reset either way, so a skipped copy cannot leave an earlier picture's data
        // behind.
        s.destination = shown ? Destination::Picture : Destination::Skip;
        m_picture = PictureReading();
        return true;
    }
    // Inside these destinations every word is taken here. A picture's words go to its reader, an
    // object's words are dropped until its \result group, and a shape property's name ignores
    // them.
    switch (s.destination) {
    case Destination::Picture:
        m_picture.word(w, hasParam, param);
        return true;
    case Destination::Object:
        // An object shows the picture of its result.
        if (k == Word::result && atGroupStart)
            s.destination = Destination::Text;
        return true;
    case Destination::TableProperties:
        // A nested row ends at depth 2 or more: with tableDepth 3 it ends at 3, with 0 or 1 at 2.
        // Every other word goes into the nested row's definition.
        if (k == Word::nestrow)
            rowEnds(std::max(2, s.tableDepth));
        else
            rowDefinition().word(w, hasParam, param);
        return true;
    case Destination::ShapeName:
        return true;
    default:
        break;
    }
    if (k == Word::object && atGroupStart && s.destination == Destination::Text) {
        // The object is noted as unkept, though its result's text and picture still show.
        s.destination = Destination::Object;
        m_unkept |= Unkept::Objects;
        return true;
    }
    return false;
}

bool Reader::destinationStart(Word k, QByteArrayView w, bool atGroupStart) {
    State& s = state();
    if ((k == Word::listtable || k == Word::listoverridetable) && atGroupStart &&
        m_listGroupDepth == 0) {
        // Kept as written, for a save.
        const qsizetype start = groupStartBefore(w.data() - m_data.constData() - 1);
        if (start >= 0) {
            m_listGroupDepth = int(m_states.size());
            m_listGroupStart = start;
        }
    }
    // Headers and footers in the text are noted as unkept; they are then skipped along with the
    // other parts below.
    if ((k == Word::header || k == Word::footer || k == Word::headerl || k == Word::headerr ||
         k == Word::headerf || k == Word::footerl || k == Word::footerr || k == Word::footerf) &&
        s.destination == Destination::Text)
        m_unkept |= Unkept::HeadersFooters;
    if (k == Word::fonttbl) {
        s.destination = Destination::FontTable;
    } else if (k == Word::colortbl) {
        s.destination = Destination::ColourTable;
    } else if (k == Word::listtable) {
        s.destination = Destination::ListTable;
        s.listScope = 0; // a table starts outside any of its lists
    } else if (k == Word::listoverridetable) {
        s.destination = Destination::ListOverrideTable;
        s.listScope = 0;
    } else if (k == Word::nesttableprops && atGroupStart) {
        // Nested row properties are read only when they form a group of their own.
        s.destination = Destination::TableProperties;
    } else if (k == Word::stylesheet || k == Word::info || k == Word::nonesttables ||
               k == Word::header || k == Word::footer || k == Word::headerl || k == Word::headerr ||
               k == Word::headerf || k == Word::footerl || k == Word::footerr ||
               k == Word::footerf || k == Word::object || k == Word::fldinst ||
               k == Word::listname || k == Word::revtbl || k == Word::rsidtbl ||
               k == Word::generator || k == Word::xmlnstbl || k == Word::themedata ||
               k == Word::colorschememapping || k == Word::latentstyles || k == Word::datastore ||
               k == Word::pgdsctbl || k == Word::pn || k == Word::shprslt || k == Word::sp ||
               k == Word::nonshppict) {
        // These parts show nothing, so their whole group is skipped.
        s.destination = Destination::Skip;
    } else {
        // Not a destination: the caller tries the word as a property or as text.
        return false;
    }
    return true;
}

bool Reader::destinationWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    if (s.destination == Destination::FontTable) {
        // Any word in the font table may change a font's code page, so the cached code page is
        // dropped.
        m_cachedFont = noFont;
        if (k == Word::f && hasParam) {
            // A new font number starts an empty entry, replacing any entry with the same number.
            // It also clears the formats made from the old tables, the name gathered so far and
            // any waiting lead byte.
            m_fontNumber = int(param);
            m_fonts[m_fontNumber] = Font{};
            m_formats.clear();
            m_fontName.clear();
            m_lead.clear();
        } else if (k == Word::fcharset && hasParam) {
            Font& font = m_fonts[m_fontNumber];
            font.charsetCodePage = codePageOfCharset(int(param));
            font.hasCharset = true;
        } else if (k == Word::cpg && hasParam && param > 0 && param < 100000) {
            m_fonts[m_fontNumber].codePage = int(param);
        } else if (k == Word::u && hasParam) {
            m_fontName += QChar(char16_t(param < 0 ? param + 65536 : param));
            m_skipFallback = s.unicodeSkip;
            return true;
        }
    } else if (s.destination == Destination::ColourTable) {
        // Components are held to 0 through 255, and m_colourSet marks that this entry named at
        // least one of them.
        if (k == Word::red)
            m_red = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
        else if (k == Word::green)
            m_green = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
        else if (k == Word::blue)
            m_blue = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
    } else if (s.destination == Destination::ListTable) {
        listTableWord(k, hasParam, param, atGroupStart);
    } else if (s.destination == Destination::ListOverrideTable) {
        listOverrideWord(k, hasParam, param, atGroupStart);
    } else if (s.destination == Destination::LevelText) {
        if (k == Word::u && hasParam) {
            levelCharacter(char16_t(param < 0 ? param + 65536 : param), false);
            m_skipFallback = s.unicodeSkip;
            return true;
        }
    } else if (s.destination == Destination::LevelNumbers) {
        // Its numbers come as bytes alone.
    } else if (s.destination == Destination::FieldInstruction) {
        if (k == Word::u && hasParam) {
            instruction(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
            m_skipFallback = s.unicodeSkip;
            return true;
        }
    }
    return false;
}

bool Reader::paragraphWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    // In a footnote or text box, cell and row words end paragraphs too. The aside is shown inline,
    // so each end becomes a space once its list paragraph has ended.
    if (k == Word::par || k == Word::sect || k == Word::page ||
        (s.aside &&
         (k == Word::cell || k == Word::nestcell || k == Word::row || k == Word::nestrow))) {
        if (s.aside) {
            listParagraphEnds();
            text(QStringLiteral(" "));
        } else {
            // A section break ends the paragraph and is noted as unkept.
            if (k == Word::sect)
                m_unkept |= Unkept::SectionBreaks;
            paragraph();
        }
    } else if (k == Word::pard) {
        s.alignment = Qt::AlignLeft;
        s.listOverride = 0;
        s.listLevel = 0;
        // \pard also leaves the tables, except inside an aside or a written label, and marks the
        // paragraph to be placed again.
        if (s.tableDepth != 0 && !s.aside && !s.label) {
            s.tableDepth = 0;
            m_placeDue = true;
        }
    } else if (k == Word::ls && hasParam) {
        s.listOverride = int(std::clamp<qint64>(param, 0, std::numeric_limits<int>::max()));
    } else if (k == Word::ilvl && hasParam) {
        // Levels are held to the lists' range, 0 through listLevels - 1.
        s.listLevel = int(std::clamp<qint64>(param, 0, listLevels - 1));
    } else if ((k == Word::listtext || k == Word::pntext) && atGroupStart) {
        m_labelDone = true; // the paragraph's label, as its writer showed it
        // While label is set, \intbl, \itap and \pard's table reset are ignored.
        s.label = true;
    } else if (k == Word::ql) {
        s.alignment = Qt::AlignLeft;
    } else if (k == Word::qc) {
        s.alignment = Qt::AlignHCenter;
    } else if (k == Word::qr) {
        s.alignment = Qt::AlignRight;
    } else if (k == Word::qj) {
        s.alignment = Qt::AlignJustify;
    } else {
        return false;
    }
    return true;
}

bool Reader::tableWord(Word k, QByteArrayView w, bool hasParam, qint64 param) {
    State& s = state();
    // Nested cell and row words act at the paragraph's depth, held between 2 and the deepest kept:
    // with tableDepth 0 they act at 2, and with a depth past the limit at the limit.
    if (k == Word::row || k == Word::nestrow) {
        rowEnds(k == Word::row ? 1 : std::clamp(s.tableDepth, 2, maxTableDepth));
    } else if (k == Word::cell || k == Word::nestcell) {
        cellEnds(k == Word::cell ? 1 : std::clamp(s.tableDepth, 2, maxTableDepth));
    } else if ((k == Word::intbl || k == Word::itap) && !s.aside && !s.label) {
        // \intbl keeps a deeper depth already set, or else makes it 1. \itap sets the depth
        // outright, held to 0 through the limit, and a deeper value is noted as unkept.
        const int depth = k == Word::intbl ? std::max(1, s.tableDepth)
                                           : int(std::clamp<qint64>(param, 0, maxTableDepth));
        if (k == Word::itap && param > maxTableDepth)
            m_unkept |= Unkept::DeepTables;
        // Only a change of depth asks for the paragraph to be placed again.
        if (depth != s.tableDepth)
            m_placeDue = true;
        s.tableDepth = depth;
    } else if (k == Word::trowd) {
        // A \trowd in the text always feeds the outermost row's definition. Only the first one
        // asks for placement, since a later one finds the row already armed.
        rowDefinition().word(w, hasParam, param);
        if (!m_rowArmed)
            m_placeDue = true;
        m_rowArmed = true; // what follows is in the row, \intbl or not
    } else {
        return false;
    }
    return true;
}

bool Reader::noteWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart) {
    State& s = state();
    if (atGroupStart && k == Word::fldrslt) {
        fieldResult(s);
    } else if (k == Word::chftn) {
        noteMark();
    } else if (k == Word::ftnalt && s.inNote && !s.endnote) {
        // An endnote: its mark takes the endnotes' next number instead.
        s.endnote = true;
        if (s.note > 0) {
            // If the note took the latest footnote number, that number is given back: with 4 next
            // and the note at 3, next becomes 3 again, and the note takes the next endnote number
            // instead.
            if (s.note == m_footnoteNext - 1)
                --m_footnoteNext;
            s.note = m_endnoteNext++;
            // A mark whose place is still known is rewritten in the endnotes' format; after that,
            // m_markStart is cleared, so the mark is not rewritten again.
            if (m_markStart >= 0)
                rewriteMark(formatNumber(s.note, m_endnoteFormat));
        }
        m_markStart = -1;
    } else if (k == Word::Unknown && (w.startsWith("ftnn") || w.startsWith("aftnn"))) {
        // For aftnnalc the part after ftnn is alc, which gives 4. A leading a sets the endnotes'
        // format, otherwise the footnotes'; an unknown suffix gives 0.
        const QByteArrayView kind = w.sliced(w.indexOf("ftnn") + 4);
        const int format = kind == "alc"   ? 4
                           : kind == "auc" ? 3
                           : kind == "rlc" ? 2
                           : kind == "ruc" ? 1
                           : kind == "chi" ? 9
                                           : 0;
        (w[0] == 'a' ? m_endnoteFormat : m_footnoteFormat) = format;
    } else if ((k == Word::ftnstart || k == Word::aftnstart) && hasParam) {
        (w[0] == 'a' ? m_endnoteNext : m_footnoteNext) = int(std::clamp<qint64>(param, 0, 32767));
    } else if (atGroupStart && k == Word::field) {
        // A field shows its result; its instruction tells what an empty
        // one stands for.
        m_fields.push_back(Field{int(m_states.size()), {}, shownSoFar()});
    } else {
        return false;
    }
    return true;
}

bool Reader::characterWord(Word k, bool hasParam, qint64 param) {
    State& s = state();
    // A word without a parameter, or with a nonzero one, turns its property on: \b turns bold on
    // and \b0 turns it off.
    const bool on = !hasParam || param != 0;
    const auto setChar = [&](auto apply) {
        // Pending text is flushed before the state changes, so what was already gathered keeps the
        // format it had.
        flush();
        apply();
    };
    if (k == Word::v) {
        setChar([&] { s.hidden = on; });
    } else if (k == Word::plain) {
        setChar([&] {
            s.font = m_defaultFont;
            s.halfPoints = defaultHalfPoints;
            s.bold = s.italic = s.underline = false;
            s.colour = 0;
        });
    } else if (k == Word::b) {
        setChar([&] { s.bold = on; });
    } else if (k == Word::i) {
        setChar([&] { s.italic = on; });
    } else if (k == Word::ul || k == Word::uld || k == Word::uldb || k == Word::ulw ||
               k == Word::ulth) {
        setChar([&] { s.underline = on; });
    } else if (k == Word::ulnone) {
        setChar([&] { s.underline = false; });
    } else if (k == Word::fs && hasParam) {
        // Sizes are held to 2 through largestHalfPoints, that is 1 to 1638 points.
        setChar([&] { s.halfPoints = int(std::clamp<qint64>(param, 2, largestHalfPoints)); });
    } else if (k == Word::f && hasParam) {
        setChar([&] { s.font = int(param); });
    } else if (k == Word::cf && hasParam) {
        setChar([&] { s.colour = int(param); });
    } else if (k == Word::deff && hasParam) {
        m_defaultFont = int(param);
        // The current font changes as well only while the state stack holds one or two entries;
        // deeper than that, only the default changes.
        if (m_states.size() == 2 || m_states.size() == 1)
            s.font = m_defaultFont;
    } else {
        return false;
    }
    return true;
}

bool Reader::textWord(Word k, bool hasParam, qint64 param) {
    State& s = state();
    // A code page outside 1 through 99999 is ignored; a new one drops the cached font code page.
    if (k == Word::ansicpg && hasParam && param > 0 && param < 100000) {
        m_ansiCodePage = int(param);
        m_cachedFont = noFont;
    } else if (k == Word::ansi || k == Word::mac || k == Word::pc || k == Word::pca) {
        // Each character set word picks a code page, which is used when no \ansicpg is given.
        m_charsetCodePage = k == Word::ansi  ? 1252
                            : k == Word::mac ? 10000
                            : k == Word::pc  ? 437
                                             : 850;
        m_cachedFont = noFont;
    } else if (k == Word::uc && hasParam) {
        s.unicodeSkip = int(std::clamp<qint64>(param, 0, 16));
    } else if (k == Word::u && hasParam) {
        qint64 code = param;
        if (code < 0)
            code += 65536;
        if (code >= 0 && code <= 0xFFFF) {
            text(unicodeIn(s.font, char16_t(code)));
            m_skipFallback = s.unicodeSkip;
        }
    } else if (k == Word::tab) {
        text(QStringLiteral("\t"));
    } else if (k == Word::line) {
        text(QString(QChar(QChar::LineSeparator)));
    } else if (k == Word::emdash) {
        text(QStringLiteral("\u2014"));
    } else if (k == Word::endash) {
        text(QStringLiteral("\u2013"));
    } else if (k == Word::bullet) {
        text(QStringLiteral("\u2022"));
    } else if (k == Word::lquote) {
        text(QStringLiteral("\u2018"));
    } else if (k == Word::rquote) {
        text(QStringLiteral("\u2019"));
    } else if (k == Word::ldblquote) {
        text(QStringLiteral("\u201C"));
    } else if (k == Word::rdblquote) {
        text(QStringLiteral("\u201D"));
    } else {
        return false;
    }
    return true;
}

} // namespace platform::rtf
