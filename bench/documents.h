#pragma once

// The documents the text benchmarks share: a realistic document as compact
// HTML, the RTF LibreOffice writes of it, and that RTF made longer.

#include <QByteArray>
#include <QString>

class QTemporaryDir;

namespace bench {

// How the paragraphs of a realistic document run: all alike (each about
// 400 characters with a dozen formatted runs, every fifth a centred
// heading), or of mixed lengths as a written document has them (headings,
// one-line notes, empty lines, paragraphs of one to five sentences).
enum class Lengths { Even, Mixed };

// A realistic document as compact HTML, as an editor that writes HTML
// would save it.
QString realisticHtml(int paragraphs, Lengths lengths = Lengths::Even);

// The HTML written by LibreOffice as RTF, as a word processor writes a
// document: empty when no office suite is at hand.
QByteArray rtfByLibreOffice(const QString& html, const QTemporaryDir& dir);

// The body of an RTF document written out `times` times, from its first
// paragraph to its closing brace, after the same tables.
QByteArray repeatedBody(const QByteArray& rtf, int times);

} // namespace bench
