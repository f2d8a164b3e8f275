#include "formats/rtfwriter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <limits>

namespace platform::rtf {

class Writer {
public:
    explicit Writer(const QTextDocument& document)
        : m_document(document)
        , m_next(document.begin())
        , m_defaultFamily(document.defaultFont().family())
        , m_defaultSize(document.defaultFont().pointSizeF()) {
        m_body.reserve(document.characterCount() * 2 + 256);
        fontIndex(m_defaultFamily);
    }

    bool writeFor(qint64 nanoseconds) {
        QElapsedTimer spent;
        spent.start();
        // Every paragraph ends in \\par, the last one too, as readers expect.
        for (int count = 1; m_next.isValid(); m_next = m_next.next(), ++count) {
            paragraph(m_next);
            m_body += "\\par\n";
            ++m_written;
            if (count % 256 == 0 && spent.nsecsElapsed() >= nanoseconds) {
                m_next = m_next.next();
                return !m_next.isValid();
            }
        }
        return true;
    }

    QByteArray header() const {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            out += escapedPlain(m_fonts[i]);
            out += ";}";
        }
        out += "}\n{\\colortbl ;";
        for (const QRgb c : m_colours) {
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" +
                   QByteArray::number(qGreen(c)) + "\\blue" + QByteArray::number(qBlue(c)) + ';';
        }
        out += "}\n";
        return out;
    }

private:
    int fontIndex(const QString& family) {
        const auto found = m_fontIndex.constFind(family);
        if (found != m_fontIndex.cend())
            return *found;
        const int index = int(m_fonts.size());
        m_fonts.append(family);
        m_fontIndex.insert(family, index);
        return index;
    }

    int colourIndex(QRgb colour) {
        const auto found = m_colourIndex.constFind(colour);
        if (found != m_colourIndex.cend())
            return *found;
        m_colours.append(colour);
        const int index = int(m_colours.size()); // 0 is the automatic colour
        m_colourIndex.insert(colour, index);
        return index;
    }

    void paragraph(const QTextBlock& block) {
        m_body += "\\pard";
        const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            m_body += "\\qc";
        else if (a & (Qt::AlignRight))
            m_body += "\\qr";
        else if (a & Qt::AlignJustify)
            m_body += "\\qj";
        else
            m_body += "\\ql";
        m_body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                run(fragment);
        }
    }

    void run(const QTextFragment& fragment) {
        // A document holds few distinct formats: each one's control words
        // are worked out once.
        const int index = fragment.charFormatIndex();
        auto found = m_runStart.constFind(index);
        if (found == m_runStart.cend())
            found = m_runStart.insert(index, runStart(fragment.charFormat()));
        m_body += *found;
        escapedText(fragment.text());
        m_body += '}';
    }

    QByteArray runStart(const QTextCharFormat& format) {
        QByteArray out;
        const QStringList families = format.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? m_defaultFamily : families.first();
        const double points =
            format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : m_defaultSize;
        out += "{\\f" + QByteArray::number(fontIndex(family));
        out += "\\fs" + QByteArray::number(std::lround(points * 2));
        if (format.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline())
            out += "\\ul";
        if (format.hasProperty(QTextFormat::ForegroundBrush) &&
            format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colourIndex(format.foreground().color().rgb()));
        out += ' ';
        return out;
    }

    static bool isPlain(char16_t u) {
        return u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}';
    }

    void escapedText(const QString& text) {
        const QChar* data = text.constData();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            // Plain ASCII goes out in one piece.
            qsizetype end = i;
            while (end < size && isPlain(data[end].unicode()))
                ++end;
            if (end > i) {
                const qsizetype at = m_body.size();
                m_body.resize(at + (end - i));
                char* out = m_body.data() + at;
                for (qsizetype k = i; k < end; ++k)
                    *out++ = char(data[k].unicode());
                i = end;
                continue;
            }
            special(text[i]);
            ++i;
        }
    }

    void special(QChar c) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_body += '\\';
            m_body += char(u);
        } else if (u == '\t') {
            m_body += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n') {
            m_body += "\\line ";
        } else if (u == QChar::Nbsp) {
            m_body += "\\~";
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            // Other control characters have no place in the text, and
            // objects (pictures) none in the document.
        } else {
            // \uN takes a signed 16-bit number; a surrogate pair goes out
            // as two of them.
            m_body += "\\u" + QByteArray::number(qint16(u));
            m_body += fallback(c);
        }
    }

    // The Western byte of a character, for readers that skip \\u; each
    // character on its own ("?" where there is none).
    static QByteArray fallback(QChar c) {
        static const QHash<char16_t, uchar> western = [] {
            QHash<char16_t, uchar> table;
            QStringDecoder decoder("windows-1252");
            for (int byte = 0x80; byte <= 0xFF; ++byte) {
                const char raw = char(byte);
                const QString s = decoder.decode(QByteArrayView(&raw, 1));
                decoder.resetState();
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter)
                    table.insert(s[0].unicode(), uchar(byte));
            }
            return table;
        }();
        const auto found = western.constFind(c.unicode());
        if (found == western.cend())
            return "?";
        return "\\'" + QByteArray::number(*found, 16).rightJustified(2, '0');
    }

    static QByteArray escapedPlain(const QString& s) {
        QByteArray out;
        for (const QChar c : s) {
            if (c.unicode() < 0x80 && c != u'\\' && c != u'{' && c != u'}' && c != u';')
                out += char(c.unicode());
            else
                out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
        }
        return out;
    }

    friend class PartWriter;
    friend QByteArray write(const QTextDocument& document);

    const QTextDocument& m_document;
    QTextBlock m_next; // the paragraph the next part starts at
    int m_written = 0;
    QString m_defaultFamily;
    double m_defaultSize;
    QByteArray m_body;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QRgb> m_colours;
    QHash<QRgb, int> m_colourIndex;
    QHash<int, QByteArray> m_runStart; // by the document's format index
};

QByteArray write(const QTextDocument& document) {
    Writer writer(document);
    writer.writeFor(std::numeric_limits<qint64>::max());
    return writer.header() + writer.m_body + PartWriter::tail();
}

PartWriter::PartWriter(const QTextDocument& document)
    : m_writer(std::make_unique<Writer>(document)) {}

PartWriter::~PartWriter() = default;

bool PartWriter::writeFor(qint64 nanoseconds) {
    return m_writer->writeFor(nanoseconds);
}

int PartWriter::paragraphsWritten() const {
    return m_writer->m_written;
}

QByteArray PartWriter::head() const {
    return m_writer->header();
}

const QByteArray& PartWriter::body() const {
    return m_writer->m_body;
}

QByteArray PartWriter::tail() {
    return QByteArrayLiteral("}\n");
}

} // namespace platform::rtf
