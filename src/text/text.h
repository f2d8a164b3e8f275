#pragma once

#include "platform/services.h"
#include "platform/toolwindow.h"

#include <QPointer>

class QMenu;

// The rich-text editor.
class Text : public platform::ToolWindow {
    Q_OBJECT
public:
    Text(QMdiArea* area, platform::Services& services, QObject* parent = nullptr);

    QList<QMenu*> menus() const override;

protected:
    void createControls(QWidget* client) override;

private:
    platform::Services& m_services;
    QPointer<QMenu> mnuFile;
    QPointer<QMenu> mnuEdit;
};
