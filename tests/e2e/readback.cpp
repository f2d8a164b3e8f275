// Reads a file as the suite reads it and writes out what it read, for the
// end-to-end tests to compare with what the suite showed:
//   readback text FILE OUT     the document's text, as the accessibility tree gives it (UTF-8)
//   readback picture FILE OUT  the picture, as PNG
// Exits 2 when the suite's reader refuses the file.

#include "formats/pictures.h"
#include "ui/richtextbox.h"

#include <QApplication>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "readback text|picture FILE OUT\n");
        return 1;
    }
    const QString& path = args[2];
    const QString& out = args[3];
    if (args[1] == QLatin1String("text")) {
        QString reason;
        const auto document = platform::RichTextBox::readFile(path, QFont(), &reason);
        if (!document) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 2;
        }
        // The whole text as a selection gives it, paragraphs as line breaks.
        QTextCursor all(document.get());
        all.select(QTextCursor::Document);
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(all.selectedText().replace(QChar::ParagraphSeparator, u'\n').toUtf8());
        return 0;
    }
    if (args[1] == QLatin1String("picture")) {
        QString reason;
        const QImage picture = platform::LoadPicture(path, qRgb(255, 255, 255), &reason);
        if (picture.isNull()) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 2;
        }
        return picture.save(out, "PNG") ? 0 : 1;
    }
    return 1;
}
