#include "platform/warmup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QProcess>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace platform;

namespace {

// The width of one word in the application font at four sizes.
QList<int> measureWord() {
    QList<int> widths;
    for (int size : {7, 8, 10, 14}) {
        QFont f = QGuiApplication::font();
        f.setPointSize(size);
        widths.append(QFontMetrics(f).horizontalAdvance(QStringLiteral("PictureEdit")));
    }
    return widths;
}

} // namespace

class TestWarmUp : public QObject {
    Q_OBJECT

private slots:
    // First, so that the caches are still empty: the main thread measures
    // text while the helper fills the font database underneath it. What it
    // should measure comes from a fresh process that never warms up.
    void warmUpRunsBesideTheMainThread() {
#ifdef Q_OS_LINUX
        const int mainPriority = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
#endif
        QList<int> during;
        {
            const std::jthread warmUp = warmUpInBackground();
            during = measureWord();
        }
        const QList<int> after = measureWord();

        QProcess alone;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIN_MEASURE_ONLY"), QStringLiteral("1"));
        alone.setProcessEnvironment(env);
        alone.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(alone.waitForFinished(60000));
        QCOMPARE(alone.exitCode(), 0);
        QList<int> expected;
        for (const QByteArray& w : alone.readAllStandardOutput().trimmed().split(' '))
            expected.append(w.toInt());
        QCOMPARE(expected.size(), 4);
        QVERIFY(expected.first() > 0);

        QCOMPARE(during, expected);
        QCOMPARE(after, expected);
        QVERIFY(!QFontDatabase::families().isEmpty());
#ifdef Q_OS_LINUX
        // Only the helper runs at a lower priority.
        QCOMPARE(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), mainPriority);
#endif
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("TAVRIN_MEASURE_ONLY")) {
        // The fresh process of warmUpRunsBesideTheMainThread.
        QStringList widths;
        for (int w : measureWord())
            widths << QString::number(w);
        std::fputs(qPrintable(widths.join(u' ')), stdout);
        return 0;
    }
    TestWarmUp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_warmup.moc"
