/*
 * Checks the conversions in platform/units.h against tables of cases: twips to pixels, colour
 * values to and from QColor, float to int rounding, and locale-aware text to float. Each test slot
 * reads the rows of its matching _data slot through QFETCH, and QtTest runs each row in turn. main
 * fixes the application's dots per inch before it hands the test object to QTest::qExec.
 */
#include "platform/units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <limits>

using namespace platform;

class TestUnits : public QObject {
    Q_OBJECT

private slots:
    void twips_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        // At 15 twips a pixel, rounded to the nearest, 10455 / 15 = 697 exactly, 22 / 15 ≈ 1.47
        // gives 1 and 23 / 15 ≈ 1.53 gives 2.
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one pixel") << 15 << 1;
        QTest::newRow("canvas width") << 10455 << 697;
        QTest::newRow("resize answer") << 3000 << 200;
        QTest::newRow("button") << 870 << 58;
        QTest::newRow("rounds to nearest") << 22 << 1;
        QTest::newRow("half rounds up") << 23 << 2;
    }
    void twips() {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(twipsToPixels(twips), pixels);
    }

    // The layouts grow with the interface font: 15 twips a pixel at the
    // 9-point font they were drawn for, more pixels a twip at a larger one.
    // A layout's own points grow alike, a custom control's stay; a canvas
    // counts 15 twips to its picture's pixels on any desktop.
    void colours_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("expected");
        // The rows put red in the low byte and blue in the third, so 0x00404080 is red 0x80 = 128
        // with green and blue 0x40 = 64.
        QTest::newRow("red in the low byte") << quint32(0x000000FF) << QColor(255, 0, 0);
        QTest::newRow("blue in the high byte") << quint32(0x00FF0000) << QColor(0, 0, 255);
        QTest::newRow("brown") << quint32(0x00404080) << QColor(128, 64, 64);
        // System colours are looked up in the application palette at run time, so each expected
        // colour is read from that same palette when the rows are built.
        QTest::newRow("workspace")
            << quint32(AppWorkspace) << QGuiApplication::palette().color(QPalette::Dark);
        QTest::newRow("window") << quint32(WindowBackground)
                                << QGuiApplication::palette().color(QPalette::Base);
        QTest::newRow("window text")
            << quint32(WindowText) << QGuiApplication::palette().color(QPalette::Text);
    }
    void colours() {
        QFETCH(quint32, value);
        QFETCH(QColor, expected);
        QCOMPARE(toQColor(value), expected);
        // The value is checked back through fromQColor only for plain colours; a system value is
        // not expected to come back from its palette colour.
        if (!isSystemColour(value))
            QCOMPARE(fromQColor(expected), value);
    }

    void singleToLong_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("fits");
        // Halves go to the even neighbour (0.5 to 0, 2.5 to 2, 1234.5 to 1234); every other value
        // goes to the nearest whole number.
        QTest::newRow("0.5 to even 0") << 0.5f << 0 << true;
        QTest::newRow("1.5 to even 2") << 1.5f << 2 << true;
        QTest::newRow("2.5 to even 2") << 2.5f << 2 << true;
        QTest::newRow("-0.5 to even 0") << -0.5f << 0 << true;
        QTest::newRow("-1.5 to even -2") << -1.5f << -2 << true;
        QTest::newRow("2.4999") << 2.4999f << 2 << true;
        QTest::newRow("2.5001") << 2.5001f << 3 << true;
        QTest::newRow("twips of a pixel") << 1234.5f << 1234 << true;
        // 3e9 is above the largest int, 2147483647, so the row expects no value, as it does for
        // NaN; the expected column is then unused.
        QTest::newRow("too large") << 3e9f << 0 << false;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0 << false;
    }
    void singleToLong() {
        QFETCH(float, value);
        QFETCH(int, expected);
        QFETCH(bool, fits);
        const auto result = platform::singleToLong(value);
        // A row that does not fit asserts only the empty optional, because dereferencing it would
        // be undefined.
        QCOMPARE(result.has_value(), fits);
        if (fits)
            QCOMPARE(*result, expected);
    }

    void textToSingle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<float>("expected");
        QTest::newRow("whole") << "3000"
                               << "en_GB" << true << 3000.f;
        // Blanks around the number are accepted, but a unit after it, as in "12px" below, makes
        // the text no number.
        QTest::newRow("blanks around") << " 10455 "
                                       << "en_GB" << true << 10455.f;
        QTest::newRow("decimal point") << "12.5"
                                       << "en_GB" << true << 12.5f;
        // The locale decides the decimal separator: "12,5" counts as 12.5 under de_DE.
        QTest::newRow("decimal comma") << "12,5"
                                       << "de_DE" << true << 12.5f;
        QTest::newRow("negative") << "-15"
                                  << "en_GB" << true << -15.f;
        QTest::newRow("word") << "wide"
                              << "en_GB" << false << 0.f;
        QTest::newRow("empty") << ""
                               << "en_GB" << false << 0.f;
        QTest::newRow("trailing junk") << "12px"
                                       << "en_GB" << false << 0.f;
        // 1e40 is beyond the largest float, about 3.4e38, so the row expects no value.
        QTest::newRow("beyond single") << "1e40"
                                       << "en_GB" << false << 0.f;
    }
    void textToSingle() {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(bool, isNumber);
        QFETCH(float, expected);
        const auto result = platform::textToSingle(text, QLocale(locale));
        QCOMPARE(result.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*result, expected);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The twips rows expect 15 twips a pixel, which is what 1440 twips an inch come to at 96 dots
    // an inch.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestUnits test;
    // Lets QFINDTESTDATA look for data next to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_units.moc"
