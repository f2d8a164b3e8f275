// Hands a start's files to the running suite over the session bus.
#include "platform/onesuite.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMetaObject>

namespace platform {

namespace {

const QString ObjectPath = QStringLiteral("/org/tavrin/dovra_to_go");
const QString Interface = QStringLiteral("org.tavrin.dovra_to_go.Suite");
// Long enough for a suite that is busy laying out a document to answer.
constexpr int AnswerMilliseconds = 25000;

QString busName() {
    return QGuiApplication::desktopFileName();
}

} // namespace

bool handToRunningSuite(const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || busName().isEmpty())
        return false;
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(busName());
    if (!running.isValid() || !running.value())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(busName(), ObjectPath, Interface, QStringLiteral("Open"));
    call << paths;
    const QDBusMessage answer = bus.call(call, QDBus::Block, AnswerMilliseconds);
    return answer.type() == QDBusMessage::ReplyMessage;
}

SuiteOnBus::SuiteOnBus(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || busName().isEmpty())
        return; // no bus: the suite runs alone, as it always has
    bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
    bus.interface()->registerService(busName(), QDBusConnectionInterface::QueueService,
                                     QDBusConnectionInterface::DontAllowReplacement);
}

void SuiteOnBus::Open(const QStringList& paths) {
    QMetaObject::invokeMethod(
        this, [this, paths] { emit filesHanded(paths); }, Qt::QueuedConnection);
}

} // namespace platform
