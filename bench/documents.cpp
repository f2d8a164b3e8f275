/*
 * Builds the documents the text benchmarks share: an HTML document made from one repeated
 * sentence, its conversion to RTF by running soffice in a temporary directory, and a longer RTF
 * made by repeating that RTF's body. Callers chain them in that order, with realisticHtml feeding
 * rtfByLibreOffice and its output feeding repeatedBody.
 */
#include "documents.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace bench {

namespace {

// One sentence of the realistic document with its formatted runs; `p`
// numbers its run of code.
void appendSentence(QString& out, int p) {
    out += QStringLiteral(
        "Sphinx of black quartz, judge my vow; five boxing wizards jump quickly, and "
        "pack my box with five dozen liquor jugs while the quick brown fox "
        "<b>jumps over</b> the lazy dog, <i>d\u00e9j\u00e0 vu</i> and a "
        "<span style=\"color:#c00000\">red</span> word, "
        "<span style=\"font:10pt 'Courier New'\">code(");
    out += QString::number(p);
    out += QStringLiteral(
        ")</span> beside <u style=\"color:#0060a0\">underlined text</u>\u2014then "
        "<b><i style=\"font-size:16pt\">larger</i></b> and "
        "<span style=\"color:#008000;font-family:'Times New Roman'\">green serif</span> "
        "words, na\u00efve caf\u00e9s and \u201cquotes\u201d.");
}

} // namespace

QString realisticHtml(int paragraphs, Lengths lengths) {
    // Of each ten paragraphs of mixed lengths, the sentences each holds;
    // none is a heading (the first) or a line of a few words.
    static constexpr int Sentences[10] = {0, 1, 3, 0, 1, 5, 0, 1, 2, 1};
    QString out = QStringLiteral("<html><body>\n");
    for (int p = 0; p < paragraphs; ++p) {
        // Even makes every fifth paragraph a heading (0, 5, 10, …) and Mixed every tenth.
        const bool heading = lengths == Lengths::Even ? p % 5 == 0 : p % 10 == 0;
        out += heading ? QStringLiteral("<p align=center style=\"font:14pt 'Times New Roman'\">")
                       : QStringLiteral("<p style=\"font:11pt Arial\">");
        // In Mixed, p = 13 picks Sentences[3] = 0, so the paragraph gets a short note instead of
        // sentences; p = 10 picks Sentences[0] = 0 and is a heading, so it reads "Part 2 of the
        // report".
        const int sentences = lengths == Lengths::Even ? 1 : Sentences[p % 10];
        for (int s = 0; s < sentences; ++s) {
            if (s > 0)
                out += u' ';
            appendSentence(out, p);
        }
        if (sentences == 0 && heading)
            out += QStringLiteral("<b>Part %1</b> of the report").arg(p / 10 + 1);
        else if (sentences == 0)
            out += QStringLiteral("<i>Note %1:</i> see the <b>figures</b> below.").arg(p);
        out += QStringLiteral("</p>\n");
    }
    return out + QStringLiteral("</body></html>");
}

QByteArray rtfByLibreOffice(const QString& html, const QTemporaryDir& dir) {
    const QString source = dir.filePath(QStringLiteral("doc.html"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(html.toUtf8());
    file.close();
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points HOME at the temporary directory, so whatever soffice writes under the home directory
    // lands there and goes away with it.
    env.insert(QStringLiteral("HOME"), dir.path());
    office.setProcessEnvironment(env);
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("--headless"), QStringLiteral("--infilter=HTML (StarWriter)"),
                  QStringLiteral("--convert-to"), QStringLiteral("rtf:Rich Text Format"),
                  QStringLiteral("--outdir"), dir.path(), source});
    // Waits at most ten minutes; a timeout, a failed start or a non-zero exit all give an empty
    // result.
    if (!office.waitForFinished(600000) || office.exitCode() != 0)
        return {};
    // soffice names its output after the source, with the rtf extension, in the --outdir
    // directory.
    QFile rtf(dir.filePath(QStringLiteral("doc.rtf")));
    return rtf.open(QIODevice::ReadOnly) ? rtf.readAll() : QByteArray();
}

QByteArray repeatedBody(const QByteArray& rtf, int times) {
    // The text before the first \pard (the tables) and from the last '}' on are kept once; with
    // times = 3 the result is head, body ×3, closing brace.
    const qsizetype begin = rtf.indexOf("\\pard"), end = rtf.lastIndexOf('}');
    return rtf.left(begin) + rtf.mid(begin, end - begin).repeated(times) + rtf.mid(end);
}

} // namespace bench
