// How the reader turns bytes into characters: in each font's code page,
// two bytes at a time where it takes two, a symbol font's as its glyphs.

#include "formats/rtfreading.h"

namespace platform::rtf {

// The result for the last font asked is kept, so a later change to that font's entry or to the
// document's code page is not seen until another font is asked. A font's own code page wins over
// its charset's, and a glyph font name counts as symbol only when no charset was given.
int Reader::codePageOf(int font) {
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

int Reader::nameCodePage(int font) {
    const int codePage = codePageOf(font);
    // A symbol font's name is text, not glyphs, so it decodes in the document's code page.
    return codePage == symbolCodePage ? documentCodePage() : codePage;
}

QString Reader::decodeIn(int font, uchar byte) {
    if (isGlyphFont(font)) {
        // A pending lead byte is dropped so that it never joins a glyph byte.
        m_lead.clear();
        return symbolCharacter(byte, isSymbolFontName(m_fonts.value(font).name));
    }
    return decodeByte(byte, codePageOf(font));
}

QStringDecoder& Reader::decoder(int codePage) {
    auto& slot = m_decoders[codePage];
    if (!slot) {
        // One decoder is kept per code page; a name the decoder does not know falls back to
        // windows-1252.
        slot = std::make_unique<QStringDecoder>(decoderName(codePage).constData());
        if (!slot->isValid())
            slot = std::make_unique<QStringDecoder>("windows-1252");
    }
    return *slot;
}

QString Reader::decodeByte(uchar byte, int codePage) {
    if (m_lead.isEmpty()) {
        // A lead byte is held and yields nothing until its trail byte comes: in 932, 0x82 waits,
        // then 0x82 and the next byte decode as one character.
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
    // The held lead and this byte decode together, and the lead is cleared.
    return decodeBytes(std::exchange(m_lead, QByteArray()) + char(byte), codePage);
}

QString Reader::decodeBytes(const QByteArray& bytes, int codePage) {
    QStringDecoder& d = decoder(codePage);
    if (!d.isValid())
        return QString::fromLatin1(bytes);
    QString s = d.decode(bytes);
    // The state is reset so that an unfinished sequence never carries into the next call.
    d.resetState();
    return s;
}

QString Reader::decodeRun(const QByteArray& bytes, int font) {
    if (isGlyphFont(font)) {
        const bool symbol = isSymbolFontName(m_fonts.value(font).name);
        QString out;
        for (const char b : bytes)
            out += symbolCharacter(uchar(b), symbol);
        return out;
    }
    return decodeRunIn(bytes, codePageOf(font));
}

QString Reader::decodeRunIn(const QByteArray& bytes, int codePage) {
    QStringDecoder& d = decoder(codePage);
    QString out = d.decode(bytes);
    d.resetState();
    return out;
}

QString Reader::unicodeIn(int font, char16_t code) {
    // A private character in the Symbol font maps back to its byte: U+F061 gives byte 0x61.
    if (code >= 0xF020 && code <= 0xF0FF && isGlyphFont(font) &&
        isSymbolFontName(m_fonts.value(font).name))
        return symbolCharacter(uchar(code - 0xF000), true);
    return QString(QChar(code));
}

} // namespace platform::rtf
