/*
 * Keeps, as user resources of a QTextDocument, what an RTF read holds beside its text: the file's
 * list tables with their fonts' names, and the flags of the kinds it could not keep. carryKept
 * moves the list tables and every picture's image resource from one document to another.
 */
#include "formats/rtfkept.h"

#include <QTextDocument>
#include <QTextFormat>

namespace platform::rtf {

QUrl keptListsName() {
    return QUrl(QStringLiteral("rtf-kept:lists"));
}

QUrl unkeptName() {
    return QUrl(QStringLiteral("rtf-kept:unkept"));
}

namespace {

QVariant ownResource(const QTextDocument& document, const QUrl& name) {
    return document.resource(QTextDocument::UserResource, name);
}

} // namespace

KeptLists keptLists(const QTextDocument& document) {
    return ownResource(document, keptListsName()).value<KeptLists>();
}

UnkeptKinds unkeptKinds(const QTextDocument& document) {
    // A document holding no such resource gives an invalid variant, whose toUInt is 0, so it reads
    // as no kinds at all.
    return UnkeptKinds::fromInt(ownResource(document, unkeptName()).toUInt());
}

void setUnkeptKinds(QTextDocument& document, UnkeptKinds kinds) {
    document.addResource(QTextDocument::UserResource, unkeptName(), kinds.toInt());
}

void carryKept(const QTextDocument& from, QTextDocument& to) {
    const QVariant lists = ownResource(from, keptListsName());
    // Lists that `to` already holds win; `from`'s are added only where it has none.
    if (lists.isValid() && !ownResource(to, keptListsName()).isValid())
        to.addResource(QTextDocument::UserResource, keptListsName(), lists);
    for (const QTextFormat& format : from.allFormats()) {
        if (!format.isImageFormat())
            continue;
        const QUrl name(format.toImageFormat().name());
        const QVariant image = from.resource(QTextDocument::ImageResource, name);
        // Only images that `from` really holds are copied, each under the same name its format
        // gives.
        if (image.isValid())
            to.addResource(QTextDocument::ImageResource, name, image);
    }
}

} // namespace platform::rtf
