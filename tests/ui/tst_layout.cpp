/*
 * Checks buildLayout, which turns Control rows measured in twips into named child widgets reached
 * through Controls::get and Controls::widget, along with the small widgets it uses. Pixel sizes
 * follow the application font relative to a 9-point design font at 15 twips per pixel, a ratio
 * fixed by AA_Use96Dpi in main. Containers place their children inside their border, docked
 * controls track the client's size, and tab order follows tabIndex. The remaining tests check
 * ImageList's exact-colour mask, KeyedToolbar's key-carrying ButtonClick signal and PictureBox's
 * click-on-release rule.
 */
#include "platform/units.h"
#include "support/toolwindows.h"
#include "ui/imagelist.h"
#include "ui/keyedtoolbar.h"
#include "ui/layout.h"
#include "ui/picturebox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>

using namespace platform;

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // Twips convert to pixels at 15 per pixel, scaled by the interface font over 9 points: 870
    // twips at 9 points is 870 / 15 = 58 pixels, and at 18 points twice that, 116. A 6-point
    // caption scales the same way: 6 × 18 / 9 = 12.
    void twipsAtTheUserFont_data() {
        QTest::addColumn<double>("points"); // the interface font; 0: given in pixels
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("captionPoints"); // a 6-point caption of the layout
        QTest::newRow("design font") << 9.0 << 0 << 870 << 58 << 6.0;
        QTest::newRow("twice the design font") << 18.0 << 0 << 870 << 116 << 12.0;
        // 10455 / 15 = 697 pixels at the design font; times 16 / 9 that is about 1239.1, giving
        // 1239.
        QTest::newRow("16 points, the canvas") << 16.0 << 0 << 10455 << 1239 << 6.0 * 16 / 9;
        // 810 / 15 = 54, and 54 × 16 / 9 is exactly 96.
        QTest::newRow("16 points, the tool row") << 16.0 << 0 << 810 << 96 << 6.0 * 16 / 9;
        // At 96 dpi, 24 pixels is 24 × 72 / 96 = 18 points, so this row expects the same as the
        // 18-point one.
        QTest::newRow("in pixels: 24 is 18 points") << 0.0 << 24 << 870 << 116 << 12.0;
    }
    void twipsAtTheUserFont() {
        QFETCH(double, points);
        QFETCH(int, pixelSize);
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QFETCH(double, captionPoints);
        const QFont saved = QApplication::font();
        // Restores the application font even when a comparison fails and returns early, so later
        // rows and tests start from the original font.
        const auto restore = qScopeGuard([&] { QApplication::setFont(saved); });
        QFont font = saved;
        if (points > 0)
            font.setPointSizeF(points);
        else
            font.setPixelSize(pixelSize);
        QApplication::setFont(font);

        QCOMPARE(twipsToPixels(twips), pixels);
        const std::array<Control, 3> rows = {{
            {.name = "Go",
             .kind = Kind::CommandButton,
             .caption = "Go",
             .width = twips,
             .height = twips,
             .font = FontSpec{"", 6}},
            {.name = "Canvas",
             .kind = Kind::PictureBox,
             .width = twips,
             .height = twips,
             .flags = AutoRedraw},
            {.name = "Document", .kind = Kind::Custom, .font = FontSpec{"", 6}},
        }};
        QWidget client;
        // The third argument maps a Custom row's name to the function that creates its widget; the
        // Document row has no size, so only its font is checked.
        const Controls c = buildLayout(
            &client, rows,
            {{QStringLiteral("Document"),
              [](const Control&, QWidget* parent) -> QWidget* { return new QLabel(parent); }}});
        auto* go = c.get<QPushButton>("Go");
        QCOMPARE(go->size(), QSize(pixels, pixels));
        QCOMPARE(go->font().pointSizeF(), captionPoints);
        // The custom widget keeps its 6-point font unscaled, unlike the button's caption.
        QCOMPARE(c.get<QLabel>("Document")->font().pointSizeF(), 6.0);
        auto* canvas = c.get<PictureBox>("Canvas");
        QCOMPARE(canvas->size(), QSize(pixels, pixels));
        // widthTwips is derived back from the pixel width at 15 per pixel, not kept from the row:
        // at 16 points, 1239 × 15 = 18585, not 10455.
        QCOMPARE(canvas->widthTwips(), pixels * 15);
    }

    void layoutBuildsNamedControls() {
        QWidget client;
        client.resize(600, 400);
        const std::array<Control, 5> rows = {{
            {.name = "Box",
             .kind = Kind::PictureBox,
             .left = 150,
             .top = 300,
             .width = 3000,
             .height = 1500,
             .tabIndex = 0,
             .backColour = 0x000000FF,
             .accessibleName = "Box"},
            {.name = "Go",
             .kind = Kind::CommandButton,
             .caption = "&Go",
             .left = 15,
             .top = 30,
             .width = 900,
             .height = 300,
             .tabIndex = 2,
             .parent = "Box"},
            {.name = "Stop",
             .kind = Kind::CommandButton,
             .left = 15,
             .top = 450,
             .width = 900,
             .height = 300,
             .tabIndex = 1,
             .parent = "Box",
             .accessibleName = "Stop it"},
            {.name = "Value",
             .kind = Kind::Label,
             .left = 1200,
             .top = 30,
             .width = 900,
             .height = 300,
             .flags = SingleBorder | Hidden,
             .tabIndex = 3,
             .parent = "Box"},
            {.name = "Notes",
             .kind = Kind::TextBox,
             .left = 0,
             .top = 2000,
             .width = 3000,
             .height = 1500,
             .flags = MultiLine | ScrollVertical,
             .tabIndex = 4,
             .font = FontSpec{"Arial", 9}},
        }};
        const Controls c = buildLayout(&client, rows);
        auto* box = c.get<PictureBox>("Box");
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("Box"));
        // Each twip value divided by 15: 150, 300, 3000 and 1500 become 10, 20, 200 and 100.
        QCOMPARE(box->geometry(), QRect(10, 20, 200, 100));
        QCOMPARE(box->backColor(), 0x000000FFu);
        auto* go = c.get<QPushButton>("Go");
        QCOMPARE(go->parentWidget(), box);
        // Inside a container, from its inner area: the box has a 2-pixel border.
        QCOMPARE(go->geometry(), QRect(1 + 2, 2 + 2, 60, 20));
        // With no accessibleName given, the caption is used without its mnemonic ampersand.
        QCOMPARE(go->accessibleName(), QStringLiteral("Go"));
        auto* stop = c.get<QPushButton>("Stop");
        QCOMPARE(stop->accessibleName(), QStringLiteral("Stop it"));
        // A given accessibleName is also set as the tool tip.
        QCOMPARE(stop->toolTip(), QStringLiteral("Stop it"));
        QVERIFY(c.get<QLabel>("Value")->isHidden());
        auto* notes = c.get<QPlainTextEdit>("Notes");
        // MultiLine makes the TextBox a QPlainTextEdit that wraps at the widget's width.
        QCOMPARE(notes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(notes->font().family(), QStringLiteral("Arial"));
        QCOMPARE(notes->font().pointSizeF(), 9.0);
        // Tab order by index; the label takes no focus.
        QCOMPARE(nextInTabOrder(box), stop);
        QCOMPARE(nextInTabOrder(stop), go);
        QCOMPARE(nextInTabOrder(go), notes);
    }

    void dockedControlsFollowTheClient() {
        QWidget client;
        client.resize(400, 300);
        client.show();
        const std::array<Control, 3> rows = {{
            {.name = "Top", .kind = Kind::Container, .width = 100, .height = 330, .flags = DockTop},
            {.name = "Left",
             .kind = Kind::Container,
             .width = 1425,
             .height = 100,
             .flags = DockLeft},
            {.name = "Fixed",
             .kind = Kind::PictureBox,
             .left = 1440,
             .top = 360,
             .width = 1500,
             .height = 1500},
        }};
        const Controls c = buildLayout(&client, rows);
        // Top's 330 twips become 22 pixels high across the full 400-pixel width; its width of 100
        // twips is ignored.
        QCOMPARE(c.widget("Top")->geometry(), QRect(0, 0, 400, 22));
        // Left docks below Top: 1425 / 15 = 95 pixels wide, running from y 22 down the remaining
        // 300 - 22 = 278.
        QCOMPARE(c.widget("Left")->geometry(), QRect(0, 22, 95, 278));
        client.resize(700, 500);
        QCOMPARE(c.widget("Top")->geometry(), QRect(0, 0, 700, 22));
        QCOMPARE(c.widget("Left")->geometry(), QRect(0, 22, 95, 478));
        // The undocked control keeps its twip position: 1440, 360 and 1500 become 96, 24 and 100,
        // unmoved by the resize.
        QCOMPARE(c.widget("Fixed")->geometry(), QRect(96, 24, 100, 100));
    }

    void imageListMasksItsColour() {
        // 0x00C0C0C0 is 192 in each channel, the colour filled below.
        ImageList list(QSize(4, 4), 0x00C0C0C0);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(QColor(192, 192, 192));
        picture.setPixel(1, 1, qRgb(255, 0, 0));
        picture.setPixel(2, 2, qRgb(191, 192, 192)); // near silver stays
        list.add(QStringLiteral("k"), picture);
        const QImage masked = list.image(QStringLiteral("k"));
        QCOMPARE(qAlpha(masked.pixel(0, 0)), 0);
        QCOMPARE(masked.pixel(1, 1), qRgb(255, 0, 0));
        // A pixel one step off the mask colour stays opaque, so the match is exact.
        QCOMPARE(masked.pixel(2, 2), qRgb(191, 192, 192));
    }

    void keyedToolbarClicksCarryKeys() {
        ImageList images(QSize(16, 16), 0x00C0C0C0);
        images.add(QStringLiteral("a"), QStringLiteral(":/icons/new16.svg"));
        const QList<ToolbarEntry> entries = {
            {ToolbarEntry::Kind::Button, "first", "", "First tip", "a"},
            ToolbarEntry::separator(),
            {ToolbarEntry::Kind::Button, "second", "", "", "a"},
        };
        KeyedToolbar bar(entries, images, QSize(23, 22));
        bar.show();
        QSignalSpy clicks(&bar, &KeyedToolbar::ButtonClick);
        QTest::mouseClick(bar.button("second"), Qt::LeftButton);
        QTest::mouseClick(bar.button("first"), Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
        // ButtonClick carries the entry's key as its first argument, in click order.
        QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("second"));
        QCOMPARE(clicks.at(1).at(0).toString(), QStringLiteral("first"));
        QCOMPARE(bar.button("first")->toolTip(), QStringLiteral("First tip"));
        // The tip doubles as the accessible name.
        QCOMPARE(bar.button("first")->accessibleName(), QStringLiteral("First tip"));
        QCOMPARE(bar.button("first")->size(), QSize(23, 22));
        // The separator is no button and raises nothing.
        int buttons = 0;
        for (QAction* a : bar.actions()) {
            if (a->isSeparator()) {
                // Triggering a separator's action must raise no ButtonClick, which the unchanged
                // count below checks.
                a->trigger();
                continue;
            }
            ++buttons;
        }
        QCOMPARE(buttons, 2);
        QCOMPARE(clicks.count(), 2);
    }

    void pictureBoxClicksOnlyWhenReleasedInside_data() {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<int>("clicks");
        QTest::newRow("inside") << QPoint(30, 20) << 1;
        QTest::newRow("outside") << QPoint(300, 20) << 0;
        // The box spans pixels 0 to 99, so x = 100 is outside and the release gives no click.
        QTest::newRow("just past the edge") << QPoint(100, 20) << 0;
    }
    void pictureBoxClicksOnlyWhenReleasedInside() {
        QFETCH(QPoint, release);
        QFETCH(int, clicks);
        QWidget window;
        PictureBox box(&window);
        box.setGeometry(0, 0, 100, 50);
        window.show();
        QSignalSpy spy(&box, &PictureBox::Click);
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&box, Qt::LeftButton, {}, release);
        QCOMPARE(spy.count(), clicks);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Fixes 96 dots per inch, so one pixel is 1440 / 96 = 15 twips, the ratio every expected size
    // here assumes.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_layout.moc"
