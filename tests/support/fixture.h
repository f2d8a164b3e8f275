#pragma once

#include "frame/orq.h"
#include "support/scripted.h"
#include "ui/toolwindow.h"
#include "ui/windowtask.h"

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The suite on scripted services, started as `main` starts it, with a
// scratch folder: what every window test stands on.
class SuiteFixture {
public:
    std::unique_ptr<ScriptedServices> env;
    std::unique_ptr<Orq> frame;
    std::unique_ptr<QTemporaryDir> dir;
    // The desktop's data folder, where saves put the files they replace in
    // the trash: the test's own, never the person's.
    std::unique_ptr<QTemporaryDir> dataHome;

    // Starts the suite; with a key, then clicks that tool's button.
    void start(const char* key = nullptr) {
        dir = std::make_unique<QTemporaryDir>();
        dataHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome->path()));
        env = std::make_unique<ScriptedServices>();
        frame = std::make_unique<Orq>(env->services);
        frame->startUp();
        if (key)
            frame->showTool(QString::fromLatin1(key));
    }
    void stop() {
        frame.reset();
        env.reset();
        dir.reset();
        dataHome.reset();
    }
    QString trash() const { return dataHome->filePath(QStringLiteral("Trash")); }

    // A control of a tool window's form by name and kind; null (and a
    // failed test at the first use) when the form has no such control.
    template <class T = QWidget>
    static T* control(const platform::ToolWindow& window, const QString& name) {
        return window.client() ? window.client()->findChild<T*>(name) : nullptr;
    }
    static void click(const platform::ToolWindow& window, const QString& name) {
        QWidget* target = control(window, name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Waits until a window's task (an open, a save, a paste, a restore)
    // has ended.
    static void waitForLoad(const platform::ToolWindow& window) {
        QVERIFY(window.client());
        QTRY_VERIFY_WITH_TIMEOUT(!platform::WindowTask::isRunning(window.client()), 60000);
    }

    // The titles of the menus on the frame's menu bar.
    QStringList menuTitles() const {
        QStringList titles;
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu())
                titles << a->text();
        return titles;
    }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = dir->filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
