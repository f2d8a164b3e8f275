#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

// One message of a translation catalogue (.ts), as lupdate writes it.
struct CatalogueMessage {
    QString context = {};
    QString source = {};
    QString translation = {};
    QString type = {}; // "unfinished", "vanished", "obsolete" or empty for a finished one
};

// The messages of a .ts file, read with Qt's XML reader; an empty list for
// a file that is missing or not well formed (with `error` saying why).
inline QList<CatalogueMessage> readCatalogue(const QString& path, QString* error = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QList<CatalogueMessage> messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            messages.append({.context = context});
        } else if (xml.name() == u"source" && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == u"translation" && !messages.isEmpty()) {
            messages.last().type = xml.attributes().value(QStringLiteral("type")).toString();
            messages.last().translation =
                xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return {};
    }
    return messages;
}
