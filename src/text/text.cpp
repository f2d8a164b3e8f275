#include "text/text.h"

#include <QMenu>

using namespace platform;

Text::Text(QMdiArea* area, Services& services, QObject* parent)
    : ToolWindow(area,
                 {"Text", "Tavrin Scrivo Express", QRect(240, 810, 11880, 8310), ":/icons/page.svg"},
                 parent)
    , m_services(services)
{
}

QList<QMenu*> Text::menus() const
{
    if (!mnuFile || !mnuEdit)
        return {};
    return {mnuFile, mnuEdit};
}

void Text::createControls(QWidget* client)
{
    mnuFile = new QMenu(QStringLiteral("File"), client);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(QStringLiteral("New"))->setObjectName(QStringLiteral("mnuNew"));
    mnuFile->addAction(QStringLiteral("Open"))->setObjectName(QStringLiteral("mnuOpen"));
    mnuFile->addAction(QStringLiteral("Quit"))->setObjectName(QStringLiteral("mnuQuit"));
    mnuEdit = new QMenu(QStringLiteral("Edit"), client);
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEdit->addAction(QStringLiteral("Cut"))->setObjectName(QStringLiteral("mnuCut"));
    mnuEdit->addAction(QStringLiteral("Copy"))->setObjectName(QStringLiteral("mnuCopy"));
    mnuEdit->addAction(QStringLiteral("Paste"))->setObjectName(QStringLiteral("mnuPaste"));
}
