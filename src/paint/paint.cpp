#include "paint/paint.h"

using namespace platform;

Paint::Paint(QMdiArea* area, Services& services, QObject* parent)
    : ToolWindow(area,
                 {"Paint", "Tavrin Picture Edit", QRect(60, 870, 11880, 7095), ":/icons/paint.svg"},
                 parent)
    , m_services(services)
{
}

void Paint::createControls(QWidget* client)
{
    QPalette p = client->palette();
    p.setColor(QPalette::Window, toQColor(0x00808080));
    client->setPalette(p);
    client->setAutoFillBackground(true);
}
