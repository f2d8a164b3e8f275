#include "formats/rtfreader.h"

#include "formats/rtfcodepages.h"
#include "formats/rtfkept.h"
#include "formats/rtflists.h"
#include "formats/rtfpicture.h"
#include "formats/rtftable.h"
#include "formats/rtfwords.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::rtf {

namespace {

// Tables nest no deeper than this; a deeper one's cells join its parent's.
constexpr int maxTableDepth = 32;
// Font sizes a document may ask for, in points and in the half-points RTF
// counts in; the default is 12 points.
constexpr int largestPoints = 1638;
constexpr int largestHalfPoints = 2 * largestPoints;
constexpr int defaultHalfPoints = 24;

enum class Destination {
    Text,
    Skip,
    FontTable,
    ColourTable,
    ListTable,
    ListOverrideTable,
    LevelText,
    LevelNumbers,
    FieldInstruction,
    Picture,         // a picture's data
    Object,          // an object, of which only the result is shown
    ShapeName,       // the name of a shape's property
    TableProperties, // a nested table row's definition
};

struct State {
    Destination destination = Destination::Text;
    Qt::Alignment alignment = Qt::AlignLeft; // of the paragraph, ends with the group
    bool hidden = false;
    bool aside = false;    // a footnote or a text box, shown in brackets where it stands
    bool brackets = false; // this group's footnote or text box holds the brackets
    bool inShape = false;  // inside a shape, whose text box alone is text
    int font = -1;
    int halfPoints = defaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;
    int unicodeSkip = 1;
    int listOverride = 0;    // the paragraph's \ls; 0 for none
    int listLevel = 0;       // its \ilvl; in the override table, the \lfolevel at hand
    int listScope = 0;       // in the list tables: 1 in a list or override, 2 in one of its levels
    bool opensAside = false; // this group starts a footnote or text box, of any depth
    bool outerLabelDone = false; // the surrounding paragraph's, kept while the aside reads
    bool outerCounted = false;
    bool inNote = false; // in a footnote or endnote
    bool endnote = false;
    int note = 0;       // the note's number; 0 for one with a mark of its own
    int tableDepth = 0; // the paragraph's: \intbl, \itap
    bool label = false; // in a paragraph's written list label
    int link = 0;       // in a link's text: its target's number, from 1
};

struct Font {
    QString name;
    int codePage = 0;        // its own \cpg, which comes first
    int charsetCodePage = 0; // its character set's
    bool hasCharset = false;
};

class Reader {
public:
    Reader(const QByteArray& data, QTextDocument& document,
           const std::function<bool(qint64)>& keepGoing, qint64 pictureBudget)
        : m_data(data)
        , m_cursor(&document)
        , m_keepGoing(keepGoing)
        , m_pictureBudget(pictureBudget)
        , m_tables(m_produced, [this](int i) { return m_colours.value(i); })
        , m_rowDefinitions(maxTableDepth) {
        m_cursor.movePosition(QTextCursor::End);
    }

    bool tooDeep() const { return m_tooDeep; }

    void run() {
        m_cursor.beginEditBlock();
        m_states.reserve(64);
        m_states.push_back(State{});
        while (m_pos < m_data.size() && !m_states.empty()) {
            if (m_keepGoing && m_pos >= m_checkpoint) {
                if (!m_keepGoing(m_pos))
                    break;
                m_checkpoint = m_pos + 65536;
            }
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                if (int(m_states.size()) >= MaxDepth) {
                    m_tooDeep = true;
                    skipGroup();
                    continue;
                }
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
                const qsizetype at = m_picture.hex(m_data.constData(), m_pos, end);
                if (at > m_pos) {
                    m_pos = at;
                    continue;
                }
            }
            if (plainRun())
                continue;
            ++m_pos;
            if (c == '\r' || c == '\n')
                continue;
            plainByte(c);
        }
        flush();
        // A last \par ends the last paragraph; it starts no empty one.
        if (!m_paragraphPending)
            finishParagraph();
        m_tables.closeTo(m_cursor, 0);
        // A picture the file ends in is cut short.
        if (std::any_of(m_states.cbegin(), m_states.cend(),
                        [](const State& s) { return s.destination == Destination::Picture; }))
            m_unkept |= Unkept::Pictures;
        keepForTheWriter();
        m_cursor.endEditBlock();
    }

private:
    State& state() { return m_states.back(); }
    const State& state() const { return m_states.back(); }

    void endGroup() {
        const Destination ending = state().destination;
        const int depth = int(m_states.size());
        const bool endsPicture =
            ending == Destination::Picture &&
            (depth < 2 || m_states[std::size_t(depth) - 2].destination != Destination::Picture);
        if (depth == m_listGroupDepth) {
            m_listTables +=
                QByteArrayView(m_data).sliced(m_listGroupStart, m_pos - m_listGroupStart);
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
        const bool closesField = !m_fields.empty() && m_fields.back().depth == int(m_states.size());
        m_states.pop_back();
        if (endsPicture && !m_states.empty())
            finishPicture();
        if (closesField) {
            const Field field = std::move(m_fields.back());
            m_fields.pop_back();
            if (!m_states.empty() && shownSoFar() == field.shownAt)
                emptyField(field.instruction);
        }
        if (m_states.empty())
            return;
        if (ending == Destination::FontTable &&
            m_states.back().destination != Destination::FontTable)
            m_fontName.clear();
    }

    // Skips a whole group, the opening brace already read.
    void skipGroup() {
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

    // Letters in a paragraph already started, as many as follow at once;
    // false when the next byte is none of them.
    bool plainRun() {
        const State& s = state();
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
            if (c < 0x20 || c >= 0x80 || c == '{' || c == '}' || c == '\\')
                break;
            ++at;
        }
        if (at == m_pos)
            return false;
        m_pending += QLatin1StringView(data + m_pos, at - m_pos);
        m_pos = at;
        return true;
    }

    void plainByte(char c) {
        switch (state().destination) {
        case Destination::Text:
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

    void instruction(const QString& s) {
        if (!m_fields.empty() && m_fields.back().instruction.size() < 1024)
            m_fields.back().instruction += s;
    }

    qsizetype shownSoFar() const { return m_produced + m_pending.size(); }

    // A field's instruction, word by word; a quoted one is one word.
    static QStringList fieldTokens(const QString& instruction) {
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
                ++i;
            } else {
                for (;
                     i < instruction.size() && !instruction[i].isSpace() && instruction[i] != u'"';
                     ++i)
                    token += instruction[i];
            }
            t += token;
        }
        return t;
    }

    // A field that shows nothing: a SYMBOL field shows the character it names.
    void emptyField(const QString& instruction) {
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
        const bool symbol =
            glyphs && isSymbolFontName(inTable ? m_fonts.value(font).name : fontName);
        QString shown;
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
            if (c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
                shown = QString::fromUcs4(&c, 1);
        } else {
            shown = decodeRunIn(QByteArray(1, char(code)),
                                inTable ? nameCodePage(font) : documentCodePage());
        }
        QTextCharFormat f = currentFormat();
        if (!fontName.isEmpty())
            f.setFontFamilies(QStringList{fontName});
        if (points >= 1 && points <= largestPoints)
            f.setFontPointSize(points);
        if (affordable(shown.size()))
            append(shown, &f);
    }

    // An automatic note number: in a note, the note's own; in the text, the
    // mark of the note that follows, whose number it is.
    void noteMark() {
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
            if (m_pending.endsWith(n)) {
                flush();
                m_markStart = m_cursor.position() - n.size();
                m_markLength = n.size();
            }
        }
        m_markWaiting = true;
    }

    // The mark of a note found to be an endnote shows the endnote's number.
    void rewriteMark(const QString& n) {
        QTextCursor c(m_cursor.document());
        c.setPosition(int(m_markStart));
        c.setPosition(int(m_markStart + m_markLength), QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        c.insertText(n, f);
        m_produced += n.size() - m_markLength;
        m_markStart = -1;
    }

    // A character of a list level's text, which ends at its semicolon.
    void levelCharacter(char16_t value, bool byte) {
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

    // The document's code page: its \ansicpg, else its character set's.
    int documentCodePage() const { return m_ansiCodePage ? m_ansiCodePage : m_charsetCodePage; }

    // The code page of a font: its own \cpg, else its character set's,
    // else the document's.
    int codePageOf(int font) {
        if (font == m_cachedFont)
            return m_cachedCodePage;
        int codePage = documentCodePage();
        const auto found = m_fonts.constFind(font);
        if (found != m_fonts.cend()) {
            if (found->codePage)
                codePage = found->codePage;
            else if (found->charsetCodePage)
                codePage = found->charsetCodePage;
            else if (!found->hasCharset && isGlyphFontName(found->name))
                codePage = symbolCodePage;
        }
        m_cachedFont = font;
        m_cachedCodePage = codePage;
        return codePage;
    }

    bool isGlyphFont(int font) { return codePageOf(font) == symbolCodePage; }

    // A font's own name is in letters, whatever its bytes are.
    int nameCodePage(int font) {
        const int codePage = codePageOf(font);
        return codePage == symbolCodePage ? documentCodePage() : codePage;
    }

    // One byte of text in a font.
    QString decodeIn(int font, uchar byte) {
        if (isGlyphFont(font)) {
            m_lead.clear();
            return symbolCharacter(byte, isSymbolFontName(m_fonts.value(font).name));
        }
        return decodeByte(byte, codePageOf(font));
    }

    QStringDecoder& decoder(int codePage) {
        auto& slot = m_decoders[codePage];
        if (!slot) {
            slot = std::make_unique<QStringDecoder>(decoderName(codePage).constData());
            if (!slot->isValid())
                slot = std::make_unique<QStringDecoder>("windows-1252");
        }
        return *slot;
    }

    // One byte of text in a code page; a lead byte waits for the next one.
    QString decodeByte(uchar byte, int codePage) {
        if (m_lead.isEmpty()) {
            if (isLeadByte(codePage, byte)) {
                m_lead = QByteArray(1, char(byte));
                return {};
            }
            // A byte alone decodes the same each time.
            auto& known = m_singleBytes[codePage];
            if (!known)
                known = std::make_unique<std::array<std::optional<QString>, 256>>();
            std::optional<QString>& slot = (*known)[byte];
            if (!slot)
                slot = decodeBytes(QByteArray(1, char(byte)), codePage);
            return *slot;
        }
        return decodeBytes(std::exchange(m_lead, QByteArray()) + char(byte), codePage);
    }

    QString decodeBytes(const QByteArray& bytes, int codePage) {
        QStringDecoder& d = decoder(codePage);
        if (!d.isValid())
            return QString::fromLatin1(bytes);
        QString s = d.decode(bytes);
        d.resetState();
        return s;
    }

    void controlSymbolOrWord() {
        ++m_pos; // the backslash
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && std::isalpha(uchar(m_data[m_pos])) && m_pos - start < 32)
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
        while (m_pos < m_data.size() && std::isdigit(uchar(m_data[m_pos]))) {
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

    void controlSymbol(char c) {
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
            if (m_pos + 2 > m_data.size()) {
                m_pos = m_data.size();
                break;
            }
            bool ok = false;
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

    // A footnote or a text box starts in this group; the outermost one opens
    // its brackets before the first character it shows.
    void beginAside(State& s, const QString& opening) {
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

    // The paragraph's depth in tables: its own, or 1 after a row's
    // definition where a writer leaves \intbl out.
    int contentDepth() const {
        const State& s = state();
        return std::max(s.tableDepth, m_rowArmed && s.destination == Destination::Text ? 1 : 0);
    }

    // Puts the cursor where content at the paragraph's depth goes: into a
    // table's next cell, or past the tables it has left.
    void placeContent() {
        m_placeDue = false;
        const int depth = contentDepth();
        if (depth == 0 && m_tables.depth() == 0)
            return;
        flush();
        const int before = m_tables.depth();
        bool placed = false;
        const bool entered = m_tables.place(m_cursor, depth, m_rowDefinitions, m_pos, &placed);
        if (entered || m_tables.depth() < before) {
            // A cell's first paragraph, or the one after a table: there
            // already, waiting for its format.
            m_paragraphPending = false;
            m_blockStarted = false;
            m_cellEnded = false;
        }
    }

    // A cell ends at `depth`: its last paragraph with it.
    void cellEnds(int depth) {
        m_placeDue = false;
        bool placed = false;
        const int before = m_tables.depth();
        if (m_tables.place(m_cursor, depth, m_rowDefinitions, m_pos, &placed) ||
            m_tables.depth() < before) {
            m_paragraphPending = false;
            m_blockStarted = false;
        } else if (placed && m_cellJustEnded) {
            // A cell with nothing in it beyond those its row defined.
            m_tables.endCell(m_cursor, depth);
            return;
        }
        listParagraphEnds();
        flush();
        if (!placed) {
            // No table could be made: the cells stand in one paragraph, a tab apart.
            m_cellEnded = true;
            return;
        }
        startPendingParagraph();
        finishParagraph();
        m_tables.endCell(m_cursor, depth);
        // What follows before the next cell starts a paragraph of its own.
        m_paragraphPending = true;
        m_paragraphFormat = currentFormat();
        m_placeDue = true;
        m_cellJustEnded = true; // until something follows
    }

    // A row ends at `depth`; the cursor goes past its table.
    void rowEnds(int depth) {
        if (depth == 1)
            m_rowArmed = false;
        m_placeDue = true;
        if (m_tables.depth() < depth) {
            // A row of no table: it ends a paragraph, where its cells stand.
            m_cellEnded = false;
            m_labelDone = m_counted = true;
            m_placeDue = false;
            paragraph();
            m_placeDue = true;
            return;
        }
        flush();
        m_cellJustEnded = false;
        m_tables.endRow(m_cursor, depth, m_rowDefinitions[std::size_t(depth) - 1]);
        m_paragraphPending = false;
        m_blockStarted = false;
        m_labelDone = m_counted = false;
    }

    // The definition that a row word belongs to: a nested row's inside its
    // properties, else the outermost table's.
    RowDefinition& rowDefinition() {
        const State& s = state();
        const int depth =
            s.destination == Destination::TableProperties ? std::max(1, s.tableDepth) : 1;
        return m_rowDefinitions[std::size_t(depth) - 1];
    }

    void finishPicture() {
        const State& s = state();
        PictureReading picture = std::exchange(m_picture, PictureReading());
        if (s.destination != Destination::Text || s.hidden)
            return;
        QTextImageFormat format = picture.finish(*m_cursor.document(), m_pictureBudget);
        if (format.name().isEmpty()) {
            m_unkept |= Unkept::Pictures;
            return;
        }
        if (m_shapeDepth) {
            // A shape's picture takes the size of the shape's frame.
            m_shapeHadPicture = true;
            const auto& [left, top, right, bottom] = m_shapeFrame;
            if (right > left && bottom > top) {
                format.setWidth((right - left) / 15.0);
                format.setHeight((bottom - top) / 15.0);
            }
        }
        openContent();
        flush();
        startPendingParagraph();
        m_cursor.insertImage(format);
        ++m_produced;
    }

    // A field's result begins: a link's text takes the link's target.
    void fieldResult(State& s) {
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
        s.link = int(m_links.size());
    }

    // What the document keeps for a save beside its text.
    void keepForTheWriter() {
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

    // Whether groups written as they were read stay groups in what is
    // written around them: braces that pair, no cut escape, no binary data.
    static bool wellFormed(const QByteArray& rtf) {
        int depth = 0;
        for (qsizetype i = 0; i < rtf.size(); ++i) {
            const char c = rtf[i];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth < 0)
                    return false;
            } else if (c == '\\' && i + 1 < rtf.size()) {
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

    // Where the group that a word at `wordStart` opens begins: its brace,
    // before any "\*".
    qsizetype groupStartBefore(qsizetype wordStart) const {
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

    void text(const QString& s) {
        if (state().destination != Destination::Text)
            return;
        if (m_skipFallback > 0) {
            --m_skipFallback;
            return;
        }
        append(s);
    }

    void append(const QString& s, const QTextCharFormat* format = nullptr) {
        if (state().hidden || s.isEmpty())
            return;
        // Control characters are no text, nor is an object's place holder
        // (the writer leaves them out too); tabs and line breaks come as
        // control words.
        const auto isText = [](QChar c) {
            return (c.unicode() >= 0x20 || c == u'\t') && c != QChar::ObjectReplacementCharacter;
        };
        QString shown = s; // shared, unless something must go
        if (!std::all_of(s.cbegin(), s.cend(), isText))
            shown.removeIf([&](QChar c) { return !isText(c); });
        if (shown.isEmpty())
            return;
        // Space alone does not open a footnote's or a text box's brackets.
        if (!m_asideOpening.isEmpty() && isBlank(shown))
            return;
        openContent();
        if (state().label)
            m_labelShown = true;
        if (format)
            insertRun(shown, *format);
        else
            m_pending += shown;
    }

    static bool isBlank(const QString& s) {
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSpace(); });
    }

    // What comes before a paragraph's next content, text or picture: its
    // place in the tables, what opens its run, and its list label, once.
    void openContent() {
        if (m_placeDue)
            placeContent();
        openRun();
        if (!m_labelDone) {
            m_labelDone = true;
            putLabel(listLabel());
        }
    }

    // What comes before a paragraph's next characters: a cell's tab, the
    // opening of a footnote's or a text box's brackets.
    void openRun() {
        m_cellJustEnded = false;
        if (m_cellEnded) {
            // Cells of a row stand in one paragraph, a tab apart.
            m_cellEnded = false;
            m_pending += u'\t';
        }
        if (!m_asideOpening.isEmpty())
            m_pending += std::exchange(m_asideOpening, QString());
    }

    // Whether `n` more characters keep what we make no longer than the data
    // read so far, as text the reader makes up never outgrows its source.
    bool affordable(qsizetype n) const { return m_produced + m_pending.size() + n <= m_pos; }

    // A list label the reader makes, for a paragraph without its own.
    struct Label {
        QString text;
        QString family; // the level's symbol font, for its private characters
    };

    void putLabel(const Label& label) {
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

    const ListOverride* listOverride(qint64 number) const {
        for (auto it = m_overrides.crbegin(); it != m_overrides.crend(); ++it)
            if (it->number == number)
                return &*it;
        return nullptr;
    }

    const List* list(qint64 id) const {
        for (auto it = m_lists.crbegin(); it != m_lists.crend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }

    // Counts the paragraph in its list, if it is in one, and gives the label
    // its list level makes for it.
    Label listLabel() {
        const State& s = state();
        const ListOverride* over = s.listOverride > 0 ? listOverride(s.listOverride) : nullptr;
        const List* in = over ? list(over->listId) : nullptr;
        if (!in || s.listLevel >= int(in->levels.size()))
            return {};
        m_counted = true;
        const int at = s.listLevel;
        const std::vector<ListLevel>& levels = in->levels;
        ListCount& count = m_counts[over->listId];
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
        count.value[at] = count.started[at] ? count.value[at] + 1 : levels[at].startAt;
        count.started[at] = true;

        const ListLevel& level = levels[at];
        if (level.text.isEmpty())
            return {};
        const int font = level.font >= 0 ? level.font : s.font;
        const qsizetype length = level.text[0].byte ? level.text[0].value : level.text.size() - 1;
        Label label;
        QByteArray bytes;
        const auto decodeBytes = [&] {
            if (!bytes.isEmpty())
                label.text += decodeRun(bytes, font);
            bytes.clear();
        };
        for (qsizetype i = 1; i <= length && i < level.text.size(); ++i) {
            const ListLevel::Character c = level.text[i];
            const bool number = level.hasNumbers ? level.numbers.contains(int(i)) : c.value < 9;
            if (number && c.value < listLevels) {
                decodeBytes();
                const int l = c.value;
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
        label.text.removeIf([](QChar c) { return c.unicode() < 0x20; });
        if (label.text.isEmpty())
            return {};
        label.text += level.follow == 0   ? QStringLiteral("\t")
                      : level.follow == 1 ? QStringLiteral(" ")
                                          : QString();
        if (level.font >= 0 && std::any_of(label.text.cbegin(), label.text.cend(), [](QChar c) {
                return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
            }))
            label.family = m_fonts.value(level.font).name;
        return label;
    }

    // A paragraph ends: one of a list that showed no label yet shows it now,
    // and one whose label came written is counted all the same.
    void listParagraphEnds() {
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
        m_labelDone = m_counted = false;
    }

    // Bytes in a font, several at a time.
    QString decodeRun(const QByteArray& bytes, int font) {
        if (isGlyphFont(font)) {
            const bool symbol = isSymbolFontName(m_fonts.value(font).name);
            QString out;
            for (const char b : bytes)
                out += symbolCharacter(uchar(b), symbol);
            return out;
        }
        return decodeRunIn(bytes, codePageOf(font));
    }

    QString decodeRunIn(const QByteArray& bytes, int codePage) {
        QStringDecoder& d = decoder(codePage);
        QString out = d.decode(bytes);
        d.resetState();
        return out;
    }

    // A Unicode character in a font: the Symbol font's private characters
    // are its own ones.
    QString unicodeIn(int font, char16_t code) {
        if (code >= 0xF020 && code <= 0xF0FF && isGlyphFont(font) &&
            isSymbolFontName(m_fonts.value(font).name))
            return symbolCharacter(uchar(code - 0xF000), true);
        return QString(QChar(code));
    }

    // A word of the list table: lists, their levels, and how each level
    // numbers and labels its paragraphs.
    void listTableWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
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

    // A word of the list override table, which names each paragraph's list.
    void listOverrideWord(Word k, bool hasParam, qint64 param, bool atGroupStart) {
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

    void controlWord(QByteArrayView w, bool hasParam, qint64 param) {
        const Word k = wordOf(w);
        const bool atGroupStart = m_groupStart;
        const bool optional = m_optional;
        m_groupStart = false;
        m_optional = false;
        State& s = state();
        const bool on = !hasParam || param != 0;
        const auto setChar = [&](auto apply) {
            flush();
            apply();
        };

        if (k == Word::bin) {
            flush();
            // Binary data is skipped whole, whatever it holds, unless it is a
            // picture's, which takes what the file has of it.
            const qint64 wanted = std::max<qint64>(0, param);
            const qint64 there = std::min<qint64>(m_data.size() - m_pos, wanted);
            if (s.destination == Destination::Picture)
                m_picture.binary(QByteArrayView(m_data).sliced(m_pos, there), there < wanted);
            m_pos += there;
            return;
        }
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
            return;
        }
        if (s.inShape && atGroupStart && (k == Word::sn || k == Word::sv)) {
            // A shape's property: its picture, if it is a picture's frame.
            if (k == Word::sn) {
                s.destination = Destination::ShapeName;
                m_shapeProperty.clear();
            } else if (m_shapeProperty == u"pib") {
                s.destination = Destination::Text;
            }
            return;
        }
        if ((k == Word::shptxt || k == Word::dptxbxtext) && s.inShape && atGroupStart) {
            // A text box's text, in brackets where the shape stands.
            s.destination = Destination::Text;
            s.inShape = false;
            beginAside(s, QStringLiteral("["));
            return;
        }
        if (s.destination == Destination::Skip)
            return;
        if (atGroupStart && s.destination == Destination::Text &&
            (k == Word::footnote || k == Word::shpinst || k == Word::do_)) {
            if (k == Word::footnote) {
                // A footnote's words, in brackets at the mark. It takes the
                // number of an automatic mark just before it.
                s.inNote = true;
                s.endnote = false;
                s.note = 0;
                if (m_markWaiting)
                    s.note = m_footnoteNext++;
                else
                    m_markStart = -1;
                m_markWaiting = false;
                beginAside(s, QStringLiteral(" ["));
                m_unkept |= Unkept::Notes;
            } else {
                // A shape, or a drawing object of older writers: only its
                // text box is text, and its picture, if it is a picture.
                s.destination = Destination::Skip;
                s.inShape = true;
                if (m_shapeDepth == 0) {
                    m_shapeDepth = int(m_states.size());
                    m_shapeHadPicture = false;
                    m_shapeFrame = {};
                }
            }
            return;
        }
        if (k == Word::fldinst && atGroupStart && s.destination == Destination::Text &&
            !m_fields.empty() && m_fields.back().depth == int(m_states.size()) - 1) {
            // The field's instruction, read for the fields that show what it
            // names when their result is empty.
            s.destination = Destination::FieldInstruction;
            return;
        }
        if (optional && atGroupStart && k != Word::listtable && k != Word::listoverridetable &&
            k != Word::shppict && k != Word::nesttableprops) {
            s.destination = Destination::Skip;
            return;
        }
        if (k == Word::pict) {
            // A picture, read once: a \nonshppict's copy, or one in a part
            // not shown, is skipped.
            const bool shown = atGroupStart && s.destination == Destination::Text && !s.hidden;
            s.destination = shown ? Destination::Picture : Destination::Skip;
            m_picture = PictureReading();
            return;
        }
        switch (s.destination) {
        case Destination::Picture:
            m_picture.word(w, hasParam, param);
            return;
        case Destination::Object:
            // An object shows the picture of its result.
            if (k == Word::result && atGroupStart)
                s.destination = Destination::Text;
            return;
        case Destination::TableProperties:
            if (k == Word::nestrow)
                rowEnds(std::max(2, s.tableDepth));
            else
                rowDefinition().word(w, hasParam, param);
            return;
        case Destination::ShapeName:
            return;
        default:
            break;
        }
        if ((k == Word::listtable || k == Word::listoverridetable) && atGroupStart &&
            m_listGroupDepth == 0) {
            // Kept as written, for a save.
            const qsizetype start = groupStartBefore(w.data() - m_data.constData() - 1);
            if (start >= 0) {
                m_listGroupDepth = int(m_states.size());
                m_listGroupStart = start;
            }
        }
        if (k == Word::object && atGroupStart && s.destination == Destination::Text) {
            s.destination = Destination::Object;
            m_unkept |= Unkept::Objects;
            return;
        }
        if ((k == Word::header || k == Word::footer || k == Word::headerl || k == Word::headerr ||
             k == Word::headerf || k == Word::footerl || k == Word::footerr ||
             k == Word::footerf) &&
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
            s.destination = Destination::TableProperties;
        } else if (k == Word::stylesheet || k == Word::info || k == Word::nonesttables ||
                   k == Word::header || k == Word::footer || k == Word::headerl ||
                   k == Word::headerr || k == Word::headerf || k == Word::footerl ||
                   k == Word::footerr || k == Word::footerf || k == Word::object ||
                   k == Word::fldinst || k == Word::listname || k == Word::revtbl ||
                   k == Word::rsidtbl || k == Word::generator || k == Word::xmlnstbl ||
                   k == Word::themedata || k == Word::colorschememapping ||
                   k == Word::latentstyles || k == Word::datastore || k == Word::pgdsctbl ||
                   k == Word::pn || k == Word::shprslt || k == Word::sp || k == Word::nonshppict) {
            s.destination = Destination::Skip;
        } else if (s.destination == Destination::FontTable) {
            m_cachedFont = noFont;
            if (k == Word::f && hasParam) {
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
                return;
            }
        } else if (s.destination == Destination::ColourTable) {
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
                return;
            }
        } else if (s.destination == Destination::LevelNumbers) {
            // Its numbers come as bytes alone.
        } else if (s.destination == Destination::FieldInstruction) {
            if (k == Word::u && hasParam) {
                instruction(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
                m_skipFallback = s.unicodeSkip;
                return;
            }
        } else if (k == Word::par || k == Word::sect || k == Word::page ||
                   (s.aside && (k == Word::cell || k == Word::nestcell || k == Word::row ||
                                k == Word::nestrow))) {
            if (s.aside) {
                listParagraphEnds();
                text(QStringLiteral(" "));
            } else {
                if (k == Word::sect)
                    m_unkept |= Unkept::SectionBreaks;
                paragraph();
            }
        } else if (k == Word::row || k == Word::nestrow) {
            rowEnds(k == Word::row ? 1 : std::clamp(s.tableDepth, 2, maxTableDepth));
        } else if (k == Word::cell || k == Word::nestcell) {
            cellEnds(k == Word::cell ? 1 : std::clamp(s.tableDepth, 2, maxTableDepth));
        } else if ((k == Word::intbl || k == Word::itap) && !s.aside && !s.label) {
            const int depth = k == Word::intbl ? std::max(1, s.tableDepth)
                                               : int(std::clamp<qint64>(param, 0, maxTableDepth));
            if (depth != s.tableDepth)
                m_placeDue = true;
            s.tableDepth = depth;
        } else if (k == Word::trowd) {
            rowDefinition().word(w, hasParam, param);
            if (!m_rowArmed)
                m_placeDue = true;
            m_rowArmed = true; // what follows is in the row, \intbl or not
        } else if (atGroupStart && k == Word::fldrslt) {
            fieldResult(s);
        } else if (k == Word::pard) {
            s.alignment = Qt::AlignLeft;
            s.listOverride = 0;
            s.listLevel = 0;
            if (s.tableDepth != 0 && !s.aside && !s.label) {
                s.tableDepth = 0;
                m_placeDue = true;
            }
        } else if (k == Word::ls && hasParam) {
            s.listOverride = int(std::clamp<qint64>(param, 0, std::numeric_limits<int>::max()));
        } else if (k == Word::ilvl && hasParam) {
            s.listLevel = int(std::clamp<qint64>(param, 0, listLevels - 1));
        } else if (k == Word::chftn) {
            noteMark();
        } else if (k == Word::ftnalt && s.inNote && !s.endnote) {
            // An endnote: its mark takes the endnotes' next number instead.
            s.endnote = true;
            if (s.note > 0) {
                if (s.note == m_footnoteNext - 1)
                    --m_footnoteNext;
                s.note = m_endnoteNext++;
                if (m_markStart >= 0)
                    rewriteMark(formatNumber(s.note, m_endnoteFormat));
            }
            m_markStart = -1;
        } else if (w.startsWith("ftnn") || w.startsWith("aftnn")) {
            const QByteArrayView kind = w.sliced(w.indexOf("ftnn") + 4);
            const int format = kind == "alc"   ? 4
                               : kind == "auc" ? 3
                               : kind == "rlc" ? 2
                               : kind == "ruc" ? 1
                               : kind == "chi" ? 9
                                               : 0;
            (w[0] == 'a' ? m_endnoteFormat : m_footnoteFormat) = format;
        } else if ((k == Word::ftnstart || k == Word::aftnstart) && hasParam) {
            (w[0] == 'a' ? m_endnoteNext : m_footnoteNext) =
                int(std::clamp<qint64>(param, 0, 32767));
        } else if ((k == Word::listtext || k == Word::pntext) && atGroupStart) {
            m_labelDone = true; // the paragraph's label, as its writer showed it
            s.label = true;
        } else if (k == Word::ql) {
            s.alignment = Qt::AlignLeft;
        } else if (k == Word::qc) {
            s.alignment = Qt::AlignHCenter;
        } else if (k == Word::qr) {
            s.alignment = Qt::AlignRight;
        } else if (k == Word::qj) {
            s.alignment = Qt::AlignJustify;
        } else if (k == Word::v) {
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
            setChar([&] { s.halfPoints = int(std::clamp<qint64>(param, 2, largestHalfPoints)); });
        } else if (k == Word::f && hasParam) {
            setChar([&] { s.font = int(param); });
        } else if (k == Word::cf && hasParam) {
            setChar([&] { s.colour = int(param); });
        } else if (k == Word::deff && hasParam) {
            m_defaultFont = int(param);
            if (m_states.size() == 2 || m_states.size() == 1)
                s.font = m_defaultFont;
        } else if (k == Word::ansicpg && hasParam && param > 0 && param < 100000) {
            m_ansiCodePage = int(param);
            m_cachedFont = noFont;
        } else if (k == Word::ansi || k == Word::mac || k == Word::pc || k == Word::pca) {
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
        } else if (atGroupStart && k == Word::field) {
            // A field shows its result; its instruction tells what an empty
            // one stands for.
            m_fields.push_back(Field{int(m_states.size()), {}, shownSoFar()});
        } else if (k == Word::Unknown && s.destination == Destination::Text) {
            rowDefinition().word(w, hasParam, param);
        }
        if (k != Word::u)
            m_skipFallback = 0;
    }

    // The characters' format, one object per distinct state so that the
    // document finds it without hashing it anew.
    QTextCharFormat currentFormat() {
        const State& s = m_states.back();
        const FormatKey key{s.font,   s.halfPoints, s.colour, s.bold,
                            s.italic, s.underline,  s.label,  s.link};
        const auto found = m_formats.constFind(key);
        if (found != m_formats.cend())
            return *found;
        if (m_formats.size() >= 4096)
            m_formats.clear(); // a document of ever new formats keeps no more than these
        return *m_formats.insert(key, makeFormat(s));
    }

    QTextCharFormat makeFormat(const State& s) const {
        QTextCharFormat f;
        const QString family = m_fonts.value(s.font).name;
        if (!family.isEmpty())
            f.setFontFamilies(QStringList{family});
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
            f.setAnchorHref(m_links[s.link - 1]);
            // A link the file shows as plain text still shows as a link.
            if (!coloured && !s.underline) {
                f.setForeground(QColor(0x00, 0x00, 0xcc));
                f.setFontUnderline(true);
            }
        }
        return f;
    }

    void flush() {
        if (m_pending.isEmpty() || m_states.empty())
            return;
        startPendingParagraph();
        m_cursor.insertText(m_pending, currentFormat());
        m_produced += m_pending.size();
        m_pending.clear();
    }

    // Characters in a format of their own, after what is pending.
    void insertRun(const QString& s, const QTextCharFormat& format) {
        flush();
        startPendingParagraph();
        m_cursor.insertText(s, format);
        m_produced += s.size();
    }

    // A paragraph's format as the reader makes it: its alignment, and the
    // list it is in, if the list tables define it.
    struct BlockKey {
        Qt::Alignment alignment = Qt::AlignLeft;
        int list = 0;
        int level = 0;
        bool operator==(const BlockKey&) const = default;
    };

    // At its end, a paragraph stays in its list only if it shows its label,
    // or its level has none: one whose label was left out, or written
    // empty, would show one when read again.
    BlockKey blockKey(bool ending = false) const {
        // After the document's last brace, its paragraph keeps what it had.
        if (m_states.empty())
            return {m_outerAlignment, 0, 0};
        const State& s = state();
        const ListOverride* over = s.listOverride == 0 ? nullptr : listOverride(s.listOverride);
        if (!over)
            return {s.alignment, 0, 0};
        if (ending && !m_labelShown) {
            const List* in = list(over->listId);
            const bool labelled = in && s.listLevel < int(in->levels.size()) &&
                                  !in->levels[std::size_t(s.listLevel)].text.isEmpty() &&
                                  in->levels[std::size_t(s.listLevel)].text[0].value != 0;
            if (labelled)
                return {s.alignment, 0, 0};
        }
        return {s.alignment, s.listOverride, s.listLevel};
    }

    static void applyKey(QTextBlockFormat& f, const BlockKey& key) {
        f.setAlignment(key.alignment);
        if (key.list != 0) {
            f.setProperty(ListOverrideProperty, key.list);
            f.setProperty(ListLevelProperty, key.level);
        } else {
            f.clearProperty(ListOverrideProperty);
            f.clearProperty(ListLevelProperty);
        }
    }

    void finishParagraph() {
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

    // A paragraph ends at its \par; the next one starts only when something
    // follows, so that a document ending in \par has no empty last one.
    void paragraph() {
        if (state().destination != Destination::Text)
            return;
        if (m_placeDue)
            placeContent();
        m_cellJustEnded = false;
        listParagraphEnds();
        flush();
        startPendingParagraph();
        finishParagraph();
        m_paragraphPending = true;
        m_paragraphFormat = currentFormat();
    }

    void startPendingParagraph() {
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
        ++m_produced;
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    const std::function<bool(qint64)>& m_keepGoing;
    qint64 m_checkpoint = 0; // where the reading next reports how far it got
    static constexpr int noFont = std::numeric_limits<int>::min();
    int m_ansiCodePage = 0;
    int m_charsetCodePage = 1252;
    int m_cachedFont = noFont; // the font whose code page is at hand
    int m_cachedCodePage = 0;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    // Bytes alone, as each code page decodes them.
    std::map<int, std::unique_ptr<std::array<std::optional<QString>, 256>>> m_singleBytes;
    QByteArray m_lead; // a double-byte character's first byte
    std::vector<State> m_states;
    QString m_pending;
    qsizetype m_produced = 0; // characters and paragraph ends put in the document
    QString m_asideOpening;   // the brackets' opening, until the first character shows
    bool m_groupStart = false;
    bool m_optional = false;
    bool m_cellEnded = false;
    bool m_cellJustEnded = false; // a cell ended, and nothing followed yet
    bool m_labelShown = false;    // the paragraph shows its list label
    bool m_paragraphPending = false;
    bool m_blockStarted = false;       // the cursor's paragraph is one the reader began
    BlockKey m_blockKey;               // the format it has
    QTextBlockFormat m_newBlockFormat; // what the next paragraph starts with
    std::optional<BlockKey> m_newBlockKey;
    Qt::Alignment m_outerAlignment = Qt::AlignLeft;
    QTextCharFormat m_paragraphFormat;
    int m_skipFallback = 0;
    bool m_tooDeep = false; // a group past MaxDepth was skipped
    int m_defaultFont = 0;

    QHash<int, Font> m_fonts;
    struct Field {
        int depth; // of its group
        QString instruction;
        qsizetype shownAt; // how much was shown where it began
    };
    std::vector<Field> m_fields;
    std::vector<List> m_lists;
    std::vector<ListOverride> m_overrides;
    std::map<qint64, ListCount> m_counts;
    QSet<qint64> m_overridesUsed;
    int m_footnoteNext = 1;
    int m_endnoteNext = 1;
    int m_footnoteFormat = 0; // as \levelnfc counts them
    int m_endnoteFormat = 0;
    bool m_markWaiting = false; // an automatic mark waits for its note
    qsizetype m_markStart = -1; // where that mark stands, while it may yet change
    qsizetype m_markLength = 0;
    bool m_labelDone = false; // the paragraph's list label is shown, or none is due
    bool m_counted = false;   // the paragraph is counted in its list
    int m_fontNumber = 0;
    QString m_fontName;
    QList<QColor> m_colours;
    // What the characters' format is made of; the tables give the rest.
    struct FormatKey {
        int font;
        int halfPoints;
        int colour;
        bool bold;
        bool italic;
        bool underline;
        bool label;
        int link;
        bool operator==(const FormatKey&) const = default;
        friend size_t qHash(const FormatKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.font, k.halfPoints, k.colour, k.bold, k.italic, k.underline,
                              k.label, k.link);
        }
    };
    QHash<FormatKey, QTextCharFormat> m_formats; // made from the tables as they stand
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSet = false;

    qint64 m_pictureBudget; // what pictures may still take, decoded
    PictureReading m_picture;
    UnkeptKinds m_unkept;
    TableBuilder m_tables;
    std::vector<RowDefinition> m_rowDefinitions; // by depth, from 1
    bool m_rowArmed = false;                     // a row is defined, and not yet ended
    bool m_placeDue = false;                     // the paragraph's depth in tables may have changed
    QStringList m_links;                         // the targets of the links read
    QByteArray m_listTables;                     // as the file wrote them
    int m_listGroupDepth = 0;
    qsizetype m_listGroupStart = 0;
    int m_shapeDepth = 0; // of the shape being read, 0 outside one
    bool m_shapeHadPicture = false;
    std::array<int, 4> m_shapeFrame{}; // \shpleft, \shptop, \shpright, \shpbottom
    QString m_shapeProperty;           // the name of the property whose value comes next
};

} // namespace

bool isRtf(const QByteArray& data) {
    return data.startsWith("{\\rtf");
}

bool read(const QByteArray& data, QTextDocument& into, const std::function<bool(qint64)>& keepGoing,
          qint64 pictureBudget) {
    if (!isRtf(data))
        return false;
    Reader reader(data, into, keepGoing, pictureBudget);
    reader.run();
    return !reader.tooDeep();
}

} // namespace platform::rtf
