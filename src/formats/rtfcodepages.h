#pragma once

#include <QByteArray>
#include <QString>

namespace platform::rtf {

// The code page number of the symbol character set, whose bytes name glyphs
// of the font rather than letters.
constexpr int symbolCodePage = 42;

// The code page a font's character set stands for; 0 for none we know, so
// that the document's holds.
int codePageOfCharset(int charset);

// A byte in a symbol font: the Symbol font's own character, else the
// font's private character U+F0xx, which a symbol font shows as its glyph.
QString symbolCharacter(uchar byte, bool symbolFont);

bool isSymbolFontName(const QString& name);

// Fonts whose bytes are glyphs even where the font table does not say so.
bool isGlyphFontName(const QString& name);

// Code pages whose characters may take two bytes, and the bytes that lead them.
inline bool isDoubleByte(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}
inline bool isLeadByte(int codePage, uchar byte) {
    if (codePage == 932)
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    return isDoubleByte(codePage) && byte >= 0x81 && byte <= 0xFE;
}

// The name of the decoder for a code page.
QByteArray decoderName(int codePage);

} // namespace platform::rtf
