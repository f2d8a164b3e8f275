#pragma once

#include <QObject>
#include <QStringList>

namespace platform {

// One suite for many opens: a start with files hands them to the suite
// this user already runs, over the user's session bus, which no other user
// reaches. The bus name is the desktop file name the application gives.

// Asks the running suite to open `paths` (absolute) and come forward. True
// when it took them; false without a session bus, without a running suite,
// or when it did not answer.
bool handToRunningSuite(const QStringList& paths);

// The running suite's side: answers the hand-over of a later start. Where
// another suite holds the name, this one waits in line for it.
class SuiteOnBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavrin.dovra_to_go.Suite")
public:
    explicit SuiteOnBus(QObject* parent = nullptr);

public slots:
    // The files a later start was given. It answers at once: the opening
    // follows, so that the starting process never waits on a question.
    Q_SCRIPTABLE void Open(const QStringList& paths);

signals:
    void filesHanded(const QStringList& paths);
};

} // namespace platform
