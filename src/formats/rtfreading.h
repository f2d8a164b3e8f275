#pragma once

// The reader's state and its steps, which the files rtfreader*.cpp and
// rtfdecoding.cpp define: the reading loop and paragraphs, control words,
// lists, fields and pictures, tables, and decoding.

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

// Tables nest no deeper than this; a deeper one's cells join the deepest
// table kept.
constexpr int maxTableDepth = DeepestTable;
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

    void run();

private:
    State& state() { return m_states.back(); }
    const State& state() const { return m_states.back(); }

    void endGroup();

    // Skips a whole group, the opening brace already read.
    void skipGroup();

    // Letters in a paragraph already started, as many as follow at once;
    // false when the next byte is none of them.
    bool plainRun();

    void plainByte(char c);

    void instruction(const QString& s);

    qsizetype shownSoFar() const { return m_produced + m_pending.size(); }

    // A field's instruction, word by word; a quoted one is one word.
    static QStringList fieldTokens(const QString& instruction);

    // A field that shows nothing: a SYMBOL field shows the character it names.
    void emptyField(const QString& instruction);

    // An automatic note number: in a note, the note's own; in the text, the
    // mark of the note that follows, whose number it is.
    void noteMark();

    // The mark of a note found to be an endnote shows the endnote's number.
    void rewriteMark(const QString& n);

    // A character of a list level's text, which ends at its semicolon.
    void levelCharacter(char16_t value, bool byte);

    // The document's code page: its \ansicpg, else its character set's.
    int documentCodePage() const { return m_ansiCodePage ? m_ansiCodePage : m_charsetCodePage; }

    // The code page of a font: its own \cpg, else its character set's,
    // else the document's.
    int codePageOf(int font);

    bool isGlyphFont(int font) { return codePageOf(font) == symbolCodePage; }

    // A font's own name is in letters, whatever its bytes are.
    int nameCodePage(int font);

    // One byte of text in a font.
    QString decodeIn(int font, uchar byte);

    QStringDecoder& decoder(int codePage);

    // One byte of text in a code page; a lead byte waits for the next one.
    QString decodeByte(uchar byte, int codePage);

    QString decodeBytes(const QByteArray& bytes, int codePage);

    void controlSymbolOrWord();

    void controlSymbol(char c);

    // A footnote or a text box starts in this group; the outermost one opens
    // its brackets before the first character it shows.
    void beginAside(State& s, const QString& opening);

    // The paragraph's depth in tables: its own, or 1 after a row's
    // definition where a writer leaves \intbl out.
    int contentDepth() const;

    // Puts the cursor where content at the paragraph's depth goes: into a
    // table's next cell, or past the tables it has left.
    void placeContent();

    // A cell ends at `depth`: its last paragraph with it.
    void cellEnds(int depth);

    // A row ends at `depth`; the cursor goes past its table.
    void rowEnds(int depth);

    // The definition that a row word belongs to: a nested row's inside its
    // properties, else the outermost table's.
    RowDefinition& rowDefinition();

    void finishPicture();

    // A field's result begins: a link's text takes the link's target.
    void fieldResult(State& s);

    // What the document keeps for a save beside its text.
    void keepForTheWriter();

    // Whether groups written as they were read stay groups in what is
    // written around them: braces that pair, no cut escape, no binary data.
    static bool wellFormed(const QByteArray& rtf);

    // Where the group that a word at `wordStart` opens begins: its brace,
    // before any "\*".
    qsizetype groupStartBefore(qsizetype wordStart) const;

    void text(const QString& s);

    void append(const QString& s, const QTextCharFormat* format = nullptr);

    static bool isBlank(const QString& s);

    // What comes before a paragraph's next content, text or picture: its
    // place in the tables, what opens its run, and its list label, once.
    void openContent();

    // What comes before a paragraph's next characters: a cell's tab, the
    // opening of a footnote's or a text box's brackets.
    void openRun();

    // Whether `n` more characters keep what we make no longer than the data
    // read so far, as text the reader makes up never outgrows its source.
    bool affordable(qsizetype n) const { return m_produced + m_pending.size() + n <= m_pos; }

    // A list label the reader makes, for a paragraph without its own.
    struct Label {
        QString text;
        QString family; // the level's symbol font, for its private characters
    };

    void putLabel(const Label& label);

    const ListOverride* listOverride(qint64 number) const;

    const List* list(qint64 id) const;

    // Counts the paragraph in its list, if it is in one, and gives the label
    // its list level makes for it.
    Label listLabel();

    // A paragraph ends: one of a list that showed no label yet shows it now,
    // and one whose label came written is counted all the same.
    void listParagraphEnds();

    // Bytes in a font, several at a time.
    QString decodeRun(const QByteArray& bytes, int font);

    QString decodeRunIn(const QByteArray& bytes, int codePage);

    // A Unicode character in a font: the Symbol font's private characters
    // are its own ones.
    QString unicodeIn(int font, char16_t code);

    // A word of the list table: lists, their levels, and how each level
    // numbers and labels its paragraphs.
    void listTableWord(Word k, bool hasParam, qint64 param, bool atGroupStart);

    // A word of the list override table, which names each paragraph's list.
    void listOverrideWord(Word k, bool hasParam, qint64 param, bool atGroupStart);

    // A control word, handed to the family of words that knows it.
    void controlWord(QByteArrayView w, bool hasParam, qint64 param);
    // A word of a shape: its frame, its properties, its text box.
    bool shapeWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart);
    // A word that opens a group of its own kind: a footnote, a shape, a field's
    // instruction, a picture, an object; or one inside a picture, an object or
    // a nested row's properties. True when the word is taken.
    bool groupWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart,
                   bool optional);
    // A word that starts a destination: a table of the header, or a part
    // skipped. True when the word is one.
    bool destinationStart(Word k, QByteArrayView w, bool atGroupStart);
    // A word inside the font, colour or list tables, a list level's text or
    // numbers, or a field's instruction. True when a \u's fallback follows.
    bool destinationWord(Word k, bool hasParam, qint64 param, bool atGroupStart);
    // A word of a paragraph's properties: its end, alignment and list.
    bool paragraphWord(Word k, bool hasParam, qint64 param, bool atGroupStart);
    // A word of tables in the text: cells, rows, their depth and definition.
    bool tableWord(Word k, QByteArrayView w, bool hasParam, qint64 param);
    // A word of fields and notes in the text.
    bool noteWord(Word k, QByteArrayView w, bool hasParam, qint64 param, bool atGroupStart);
    // A word of the characters' format.
    bool characterWord(Word k, bool hasParam, qint64 param);
    // A word that stands for characters, or says how bytes become them.
    bool textWord(Word k, bool hasParam, qint64 param);

    // The characters' format, one object per distinct state so that the
    // document finds it without hashing it anew.
    QTextCharFormat currentFormat();

    QTextCharFormat makeFormat(const State& s) const;

    void flush();

    // Characters in a format of their own, after what is pending.
    void insertRun(const QString& s, const QTextCharFormat& format);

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
    BlockKey blockKey(bool ending = false) const;

    static void applyKey(QTextBlockFormat& f, const BlockKey& key);

    void finishParagraph();

    // A paragraph ends at its \par; the next one starts only when something
    // follows, so that a document ending in \par has no empty last one.
    void paragraph();

    void startPendingParagraph();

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
        qsizetype shownAt;    // how much was shown where it began
        bool tooLong = false; // its instruction went past what is kept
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

} // namespace platform::rtf
