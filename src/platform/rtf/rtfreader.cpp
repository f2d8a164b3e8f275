/*
 * Reads RTF bytes into a QTextDocument, appending text at its end inside one edit block. A Reader
 * walks the bytes once, keeping a stack of State: '{' pushes a copy of the current state and '}'
 * pops it, so formatting set inside a group ends with it. Plain bytes and control words act
 * according to the current destination: document text, the font table, the colour table, or a
 * skipped group. Text is gathered in m_pending and inserted by flush with the format of the state
 * then in force. Every formatting change and every group boundary flushes first, so each run keeps
 * its own format.
 */
#include "platform/rtf/rtfreader.h"

#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform::rtf {

namespace {

// Groups nested deeper than this are skipped whole rather than pushed, which bounds the state
// stack at 512 entries.
constexpr int maxDepth = 512;

enum class Destination { Text, Skip, FontTable, ColourTable };

struct State {
    Destination destination = Destination::Text;
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int colour = 0;
    int unicodeSkip = 1;
};

class Reader {
public:
    // The bytes are held by reference, not copied, so they must outlive the Reader. ANSI bytes
    // decode as windows-1252 until \ansicpg names another code page.
    Reader(const QByteArray& data, QTextDocument& document)
        : m_data(data)
        , m_cursor(&document)
        , m_decoder("windows-1252") {
        m_cursor.movePosition(QTextCursor::End);
    }

    void run() {
        m_cursor.beginEditBlock();
        m_states.reserve(64);
        // This base state sits below the {\rtf group. While the body is being read, the stack
        // therefore holds at least two states.
        m_states.push_back(State{});
        m_states.back().halfPoints = m_defaultHalfPoints;
        // An unmatched '}' that pops the base state empties the stack, and reading stops there.
        while (m_pos < m_data.size() && !m_states.empty()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                if (int(m_states.size()) >= maxDepth) {
                    skipGroup();
                    continue;
                }
                // Flushes before pushing, so text before the brace is inserted with the outer
                // group's format.
                flush();
                m_states.push_back(m_states.back());
                // Lets \* and \field know that they are the first thing in their group.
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
            ++m_pos;
            // Raw line breaks in the source are not text.
            if (c == '\r' || c == '\n')
                continue;
            plainByte(c);
        }
        flush();
        finishParagraph();
        m_cursor.endEditBlock();
    }

private:
    State& state() { return m_states.back(); }

    void endGroup() {
        const Destination ending = state().destination;
        m_states.pop_back();
        // Clears a font name left without its closing ';' when leaving the table, so it cannot run
        // into a later entry.
        if (ending == Destination::FontTable && !m_states.empty() &&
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

    void plainByte(char c) {
        switch (state().destination) {
        case Destination::Text:
            if (m_skipFallback > 0) {
                --m_skipFallback;
                return;
            }
            append(uchar(c) < 0x80 ? QString(QChar(QLatin1Char(c))) : decodeAnsi(uchar(c)));
            return;
        case Destination::FontTable:
            // A font name gathers until ';' and is stored under the number from the last \f: "\f2
            // Serif;" maps 2 to "Serif".
            if (c == ';') {
                m_fonts.insert(m_fontNumber, m_fontName.trimmed());
                m_fontName.clear();
            } else {
                m_fontName += QLatin1Char(c);
            }
            return;
        case Destination::ColourTable:
            if (c == ';') {
                // Each ';' ends an entry. An entry with no components stores an invalid QColor, so
                // later indices stay in line: ";\red255\green0\blue0;" puts the default colour at
                // 0 and red at 1.
                m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colourSet = false;
            }
            return;
        case Destination::Skip:
            return;
        }
    }

    // Decodes one byte at a time and resets the decoder, so no partial state carries over to the
    // next byte. If the decoder is invalid, the byte is taken as Latin-1.
    QString decodeAnsi(uchar byte) {
        const char raw = char(byte);
        if (!m_decoder.isValid())
            return QString(QChar(QLatin1Char(raw)));
        QString s = m_decoder.decode(QByteArrayView(&raw, 1));
        m_decoder.resetState();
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
        // A control word is at most 32 letters, then an optional '-' and digits. Only the first 10
        // digits count. For example, "\fs24 " gives the word fs with parameter 24 and consumes the
        // space.
        while (m_pos < m_data.size() && std::isalpha(uchar(m_data[m_pos])) && m_pos - start < 32)
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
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

    // Escaped braces and backslashes go through plainByte, so they land in whatever destination is
    // current.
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
            // \* marks a group to be ignored only when it comes first in that group.
            if (m_groupStart)
                state().destination = Destination::Skip;
            break;
        case '\'': {
            // \'hh needs two hex digits. Input that ends too early stops reading, and invalid hex
            // is dropped.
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
                append(decodeAnsi(uchar(byte)));
            } else if (state().destination == Destination::FontTable) {
                // In the font table, the byte is taken as a Latin-1 character, not through the
                // code page.
                m_fontName += QChar(byte);
            }
            break;
        }
        // A backslash followed by a raw line break is a paragraph break.
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;
        }
        m_groupStart = false;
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

    void append(const QString& s) {
        // Control characters are no text (the writer leaves them out too);
        // tabs and line breaks come as control words.
        for (QChar c : s)
            if (c.unicode() >= 0x20 || c == u'\t')
                m_pending += c;
    }

    void controlWord(const QByteArray& w, bool hasParam, qint64 param) {
        const bool atGroupStart = m_groupStart;
        m_groupStart = false;
        State& s = state();
        // With no parameter, or any non-zero parameter, the word switches on: \b and \b1 set bold,
        // \b0 clears it.
        const bool on = !hasParam || param != 0;
        const auto setChar = [&](auto apply) {
            flush();
            apply();
        };

        if (w == "bin") {
            flush();
            // Binary data is skipped whole, whatever it holds.
            m_pos = std::min<qint64>(m_data.size(), m_pos + std::max<qint64>(0, param));
            return;
        }
        // Inside a skipped group, every other control word is ignored.
        if (s.destination == Destination::Skip)
            return;
        if (w == "fonttbl") {
            s.destination = Destination::FontTable;
        } else if (w == "colortbl") {
            s.destination = Destination::ColourTable;
        } else if (w == "stylesheet" || w == "info" || w == "pict" || w == "header" ||
                   w == "footer" || w == "headerl" || w == "headerr" || w == "headerf" ||
                   w == "footerl" || w == "footerr" || w == "footerf" || w == "object" ||
                   w == "fldinst" || w == "listtable" || w == "listoverridetable" ||
                   w == "revtbl" || w == "rsidtbl" || w == "generator" || w == "xmlnstbl" ||
                   w == "themedata" || w == "colorschememapping" || w == "latentstyles" ||
                   w == "datastore" || w == "pgdsctbl" || w == "footnote" || w == "pn" ||
                   w == "listtext" || w == "pntext") {
            s.destination = Destination::Skip;
        } else if (s.destination == Destination::FontTable) {
            if (w == "f" && hasParam) {
                m_fontNumber = int(param);
                m_fontName.clear();
            }
        } else if (s.destination == Destination::ColourTable) {
            if (w == "red")
                m_red = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
            else if (w == "green")
                m_green = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
            else if (w == "blue")
                m_blue = int(std::clamp<qint64>(param, 0, 255)), m_colourSet = true;
        } else if (w == "par" || w == "sect" || w == "page") {
            // Section and page breaks become plain paragraph breaks.
            paragraph();
        } else if (w == "pard") {
            // \pard resets only the alignment here.
            m_alignment = Qt::AlignLeft;
        } else if (w == "ql") {
            m_alignment = Qt::AlignLeft;
        } else if (w == "qc") {
            m_alignment = Qt::AlignHCenter;
        } else if (w == "qr") {
            m_alignment = Qt::AlignRight;
        } else if (w == "qj") {
            m_alignment = Qt::AlignJustify;
        } else if (w == "plain") {
            setChar([&] {
                s.font = m_defaultFont;
                s.halfPoints = m_defaultHalfPoints;
                s.bold = s.italic = s.underline = false;
                s.colour = 0;
            });
        } else if (w == "b") {
            setChar([&] { s.bold = on; });
        } else if (w == "i") {
            setChar([&] { s.italic = on; });
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth") {
            setChar([&] { s.underline = on; });
        } else if (w == "ulnone") {
            setChar([&] { s.underline = false; });
        } else if (w == "fs" && hasParam) {
            // The size is clamped to 2–3276 half points, which is 1–1638 pt.
            setChar([&] { s.halfPoints = int(std::clamp<qint64>(param, 2, 3276)); });
        } else if (w == "f" && hasParam) {
            setChar([&] { s.font = int(param); });
        } else if (w == "cf" && hasParam) {
            setChar([&] { s.colour = int(param); });
        } else if (w == "deff" && hasParam) {
            m_defaultFont = int(param);
            // The default font applies at once only at the base level or in the {\rtf group, not
            // inside a nested group.
            if (m_states.size() == 2 || m_states.size() == 1)
                s.font = m_defaultFont;
        } else if (w == "ansicpg" && hasParam) {
            // For example, \ansicpg1251 asks for "windows-1251". An unknown code page keeps the
            // previous decoder.
            QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(param)).constData());
            if (decoder.isValid())
                m_decoder = std::move(decoder);
        } else if (w == "uc" && hasParam) {
            s.unicodeSkip = int(std::clamp<qint64>(param, 0, 16));
        } else if (w == "u" && hasParam) {
            qint64 code = param;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF) {
                text(QString(QChar(char16_t(code))));
                // Set after the character is added, so the character itself is not counted against
                // the skip.
                m_skipFallback = s.unicodeSkip;
            }
        } else if (w == "tab") {
            text(QStringLiteral("\t"));
        } else if (w == "line") {
            text(QString(QChar(QChar::LineSeparator)));
        } else if (w == "emdash") {
            text(QStringLiteral("\u2014"));
        } else if (w == "endash") {
            text(QStringLiteral("\u2013"));
        } else if (w == "bullet") {
            text(QStringLiteral("\u2022"));
        } else if (w == "lquote") {
            text(QStringLiteral("\u2018"));
        } else if (w == "rquote") {
            text(QStringLiteral("\u2019"));
        } else if (w == "ldblquote") {
            text(QStringLiteral("\u201C"));
        } else if (w == "rdblquote") {
            text(QStringLiteral("\u201D"));
        } else if (atGroupStart && w == "field") {
            // A field shows its result; its instruction group is skipped.
        }
        // Any other control word ends a pending fallback skip; \' symbols still count against it.
        if (w != "u")
            m_skipFallback = 0;
    }

    // Colour index 0, an out-of-range index, or an invalid table entry leaves the foreground
    // unset. The point size is halfPoints / 2, so 24 gives 12.0.
    QTextCharFormat currentFormat() {
        const State& s = m_states.back();
        QTextCharFormat f;
        const QString family = m_fonts.value(s.font);
        if (!family.isEmpty())
            f.setFontFamilies(QStringList{family});
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        if (s.colour > 0 && s.colour < m_colours.size() && m_colours[s.colour].isValid())
            f.setForeground(m_colours[s.colour]);
        return f;
    }

    void flush() {
        if (m_pending.isEmpty() || m_states.empty())
            return;
        m_cursor.insertText(m_pending, currentFormat());
        m_pending.clear();
    }

    // The alignment is applied to the block that is ending. It carries over to later paragraphs
    // until \pard or a \q word changes it.
    void finishParagraph() {
        QTextBlockFormat f = m_cursor.blockFormat();
        f.setAlignment(m_alignment);
        m_cursor.setBlockFormat(f);
    }

    void paragraph() {
        if (state().destination != Destination::Text)
            return;
        flush();
        finishParagraph();
        // The new block starts with a default block format and the current character format.
        m_cursor.insertBlock(QTextBlockFormat(), currentFormat());
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    QStringDecoder m_decoder;
    std::vector<State> m_states;
    QString m_pending;
    bool m_groupStart = false;
    int m_skipFallback = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_defaultFont = 0;
    // Never changed after construction, so \plain and the base state both use 24 half points.
    int m_defaultHalfPoints = 24;

    QHash<int, QString> m_fonts;
    // The number from the last \f seen in the font table; it names the next entry stored.
    int m_fontNumber = 0;
    QString m_fontName;
    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Whether the current colour entry has had any component set.
    bool m_colourSet = false;
};

} // namespace

bool isRtf(const QByteArray& data) {
    // Only the opening signature is checked.
    return data.startsWith("{\\rtf");
}

bool read(const QByteArray& data, QTextDocument& into) {
    // False only when the signature is missing. Any other input is read as far as it goes, and the
    // result is true.
    if (!isRtf(data))
        return false;
    Reader(data, into).run();
    return true;
}

} // namespace platform::rtf
