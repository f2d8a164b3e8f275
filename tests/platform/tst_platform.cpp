/*
 * Tests the platform layer against one shared QApplication: twip-to-pixel scaling under different
 * interface fonts, colour and number conversions, layouts built from control tables, image
 * masking, keyed toolbars, picture-box clicks, tool windows inside an MDI frame, and the common
 * dialog's remembered choices. Each layout test builds widgets from a table of Control rows
 * through buildLayout and looks the results up by name. The executable doubles as a helper: with
 * TAVRIN_MEASURE_ONLY set, main prints four text widths and exits, which gives the warm-up test
 * reference measurements from a process that never warmed up. Tests that change the application
 * font restore it before returning.
 */
#include "platform/units.h"
#include "platform/warmup.h"
#include "support/scripted.h"
#include "support/toolwindows.h"
#include "ui/commondialog.h"
#include "ui/imagelist.h"
#include "ui/keyedtoolbar.h"
#include "ui/layout.h"
#include "ui/mdiframe.h"
#include "ui/picturebox.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cstdio>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace platform;

namespace {

// A tool window whose load action and controls the test can watch.
class ProbeWindow final : public ToolWindow {
public:
    // Hands the base class a name, caption, icon and a restored client rectangle in twips;
    // withMenus decides whether createForm gives the form a menu of its own.
    ProbeWindow(QMdiArea* area, bool withMenus)
        : ToolWindow(area, {.name = "Probe",
                            .caption = "Probe Window",
                            .restoredClientTwips = QRect(150, 300, 3000, 1500),
                            .icon = ":/icons/orq.svg"})
        , m_withMenus(withMenus) {}
    // Counts Load calls, so the lifecycle test can tell a freshly built form (the count rises)
    // from one that was only shown again.
    int loads = 0;
    // Belongs to the window object rather than to its form, so a value written here outlives the
    // form being destroyed by the close box and rebuilt.
    int variable = 0;
    // A QPointer turns null once the form and its controls are deleted, which lets the lifecycle
    // test see that the close box really destroyed them.
    QPointer<QLineEdit> edit; // lives in the form
    // Returns no menus when none was built, or when the form that owns the menu has been deleted
    // and the QPointer has cleared.
    QList<QMenu*> menus() const override {
        return m_menu ? QList<QMenu*>{m_menu.data()} : QList<QMenu*>{};
    }

protected:
    QWidget* createForm() override {
        // Static, so the table is built once and every call of createForm lays out the same single
        // text box; its name is the key that get() looks up.
        static const std::array<Control, 1> rows = {{{.name = "edit",
                                                      .kind = Kind::TextBox,
                                                      .left = 15,
                                                      .top = 15,
                                                      .width = 1500,
                                                      .height = 300}}};
        auto* form = new QWidget;
        // Reassigned on every createForm, so after the form is rebuilt the pointer refers to the
        // new line edit rather than staying null.
        edit = buildLayout(form, rows).get<QLineEdit>("edit");
        // The form is the menu's parent, so the menu dies with the form and menus() then reports
        // nothing.
        if (m_withMenus)
            m_menu = new QMenu(QStringLiteral("Probe"), form);
        return form;
    }
    // Dereferences edit, so it relies on createForm having run first; the text "loaded" marks a
    // freshly loaded form, as opposed to one that only kept what the user typed.
    void Load() override {
        ++loads;
        edit->setText(QStringLiteral("loaded"));
    }

private:
    bool m_withMenus;
    QPointer<QMenu> m_menu;
};

// The width of one word in the application font at four sizes.
QList<int> measureWord() {
    // Always four widths, in the order 7, 8, 10, 14 points; main prints them in that order for the
    // parent process to parse.
    QList<int> widths;
    for (int size : {7, 8, 10, 14}) {
        QFont f = QGuiApplication::font();
        f.setPointSize(size);
        widths.append(QFontMetrics(f).horizontalAdvance(QStringLiteral("PictureEdit")));
    }
    return widths;
}

} // namespace

// Slots run in declaration order against one application whose font, palette and 96-dpi setting
// are set up in main.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    // First, so that the caches are still empty: the main thread measures
    // text while the helper fills the font database underneath it. What it
    // should measure comes from a fresh process that never warms up.
    void warmUpRunsBesideTheMainThread() {
#ifdef Q_OS_LINUX
        // Records the main thread's own scheduling priority before the helper starts, so the end
        // of the test can show that the helper's lower priority did not leak onto this thread.
        const int mainPriority = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
#endif
        QList<int> during;
        {
            // The jthread joins when this block ends, so `during` may be measured while the helper
            // is still filling the font database, whereas `after` is measured once it has
            // finished.
            const std::jthread warmUp = warmUpInBackground();
            during = measureWord();
        }
        const QList<int> after = measureWord();

        // Starts the same executable with TAVRIN_MEASURE_ONLY set; main then prints the widths and
        // exits with 0 without running any tests.
        QProcess alone;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVRIN_MEASURE_ONLY"), QStringLiteral("1"));
        alone.setProcessEnvironment(env);
        alone.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(alone.waitForFinished(60000));
        QCOMPARE(alone.exitCode(), 0);
        QList<int> expected;
        // toInt yields 0 for anything that is not a number, so the later check that the first
        // width is positive also catches empty or garbled output.
        for (const QByteArray& w : alone.readAllStandardOutput().trimmed().split(' '))
            expected.append(w.toInt());
        QCOMPARE(expected.size(), 4);
        QVERIFY(expected.first() > 0);

        // Both comparisons have to hold: warming up may change no measurement, whether it is taken
        // during the helper's run or after it.
        QCOMPARE(during, expected);
        QCOMPARE(after, expected);
        QVERIFY(!QFontDatabase::families().isEmpty());
#ifdef Q_OS_LINUX
        // Only the helper runs at a lower priority.
        QCOMPARE(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), mainPriority);
#endif
    }

    // 15 twips make a pixel, rounded to the nearest whole pixel: 22/15 = 1.47 gives 1, 23/15 =
    // 1.53 gives 2, and 10455/15 = 697.
    void twips_data() {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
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
    void twipsAtTheUserFont_data() {
        // A value of 0 means the font is set by pixel size instead; under the 96-dpi setting, 24
        // pixels × 72/96 = 18 points.
        QTest::addColumn<double>("points"); // the interface font; 0: given in pixels
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<double>("captionPoints"); // a 6-point caption of the layout
        // The scale is points/9: 870 twips is 58 px at 9 points and 116 at 18; at 16 points, 10455
        // twips is 697 × 16/9 = 1239 and 810 twips is 54 × 16/9 = 96; the caption's 6 points grow
        // to 6 × 16/9 ≈ 10.67.
        QTest::newRow("design font") << 9.0 << 0 << 870 << 58 << 6.0;
        QTest::newRow("twice the design font") << 18.0 << 0 << 870 << 116 << 12.0;
        QTest::newRow("16 points, the canvas") << 16.0 << 0 << 10455 << 1239 << 6.0 * 16 / 9;
        QTest::newRow("16 points, the tool row") << 16.0 << 0 << 810 << 96 << 6.0 * 16 / 9;
        QTest::newRow("in pixels: 24 is 18 points") << 0.0 << 24 << 870 << 116 << 12.0;
    }
    void twipsAtTheUserFont() {
        QFETCH(double, points);
        QFETCH(int, pixelSize);
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QFETCH(double, captionPoints);
        const QFont saved = QApplication::font();
        // A failing QCOMPARE returns from the slot early, so the scope guard is what restores the
        // font for the tests that follow.
        const auto restore = qScopeGuard([&] { QApplication::setFont(saved); });
        QFont font = saved;
        if (points > 0)
            font.setPointSizeF(points);
        else
            font.setPixelSize(pixelSize);
        QApplication::setFont(font);

        QCOMPARE(twipsToPixels(twips), pixels);
        // The button and the picture box take the tested size in both dimensions; the button and
        // the custom control each ask for a 6-point font, which is what separates scaled layout
        // fonts from a custom control's fixed one.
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
        // The extra map supplies a factory for the Custom kind by control name; here "Document"
        // becomes a QLabel parented into the client.
        const Controls c = buildLayout(
            &client, rows,
            {{QStringLiteral("Document"),
              [](const Control&, QWidget* parent) -> QWidget* { return new QLabel(parent); }}});
        auto* go = c.get<QPushButton>("Go");
        QCOMPARE(go->size(), QSize(pixels, pixels));
        QCOMPARE(go->font().pointSizeF(), captionPoints);
        QCOMPARE(c.get<QLabel>("Document")->font().pointSizeF(), 6.0);
        auto* canvas = c.get<PictureBox>("Canvas");
        QCOMPARE(canvas->size(), QSize(pixels, pixels));
        // A canvas counts 15 twips per pixel of its picture whatever the font, so at 16 points its
        // 1239 pixels report 18585 twips, not the 10455 that was asked for.
        QCOMPARE(canvas->widthTwips(), pixels * 15);
    }

    // Colours keep red in the low byte and blue in the third: 0x00404080 reads red 0x80 = 128,
    // green 64, blue 64. The system-colour constants resolve to the current palette's roles.
    void colours_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red in the low byte") << quint32(0x000000FF) << QColor(255, 0, 0);
        QTest::newRow("blue in the high byte") << quint32(0x00FF0000) << QColor(0, 0, 255);
        QTest::newRow("brown") << quint32(0x00404080) << QColor(128, 64, 64);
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
        // A system colour resolves to whatever the palette holds, so only plain values are
        // expected to survive the round trip back to the same number.
        if (!isSystemColour(value))
            QCOMPARE(fromQColor(expected), value);
    }

    // Halves round to the even neighbour: 2.5 gives 2, 1.5 gives 2, and 1234.5 gives 1234. Values
    // outside the int range, such as 3e9, and NaN give no result.
    void singleToLong_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("fits");
        QTest::newRow("0.5 to even 0") << 0.5f << 0 << true;
        QTest::newRow("1.5 to even 2") << 1.5f << 2 << true;
        QTest::newRow("2.5 to even 2") << 2.5f << 2 << true;
        QTest::newRow("-0.5 to even 0") << -0.5f << 0 << true;
        QTest::newRow("-1.5 to even -2") << -1.5f << -2 << true;
        QTest::newRow("2.4999") << 2.4999f << 2 << true;
        QTest::newRow("2.5001") << 2.5001f << 3 << true;
        QTest::newRow("twips of a pixel") << 1234.5f << 1234 << true;
        QTest::newRow("too large") << 3e9f << 0 << false;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0 << false;
    }
    void singleToLong() {
        QFETCH(float, value);
        QFETCH(int, expected);
        QFETCH(bool, fits);
        const auto result = platform::singleToLong(value);
        QCOMPARE(result.has_value(), fits);
        if (fits)
            QCOMPARE(*result, expected);
    }

    // Surrounding blanks are allowed, but any trailing text rejects the whole string; 1e40 is
    // beyond the float maximum of about 3.4e38 and counts as not a number.
    void textToSingle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<float>("expected");
        QTest::newRow("whole") << "3000"
                               << "en_GB" << true << 3000.f;
        QTest::newRow("blanks around") << " 10455 "
                                       << "en_GB" << true << 10455.f;
        QTest::newRow("decimal point") << "12.5"
                                       << "en_GB" << true << 12.5f;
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
        QTest::newRow("beyond single") << "1e40"
                                       << "en_GB" << false << 0.f;
    }
    void textToSingle() {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(bool, isNumber);
        QFETCH(float, expected);
        // The locale decides the decimal separator, so "12,5" reads as 12.5 under de_DE.
        const auto result = platform::textToSingle(text, QLocale(locale));
        QCOMPARE(result.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*result, expected);
    }

    // Twips become pixels at 15 to one: the box at 150,300 sized 3000×1500 lands at 10,20 and
    // measures 200×100. Children name their container through parent.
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
        QCOMPARE(box->geometry(), QRect(10, 20, 200, 100));
        QCOMPARE(box->backColor(), 0x000000FFu);
        auto* go = c.get<QPushButton>("Go");
        QCOMPARE(go->parentWidget(), box);
        // Inside a container, from its inner area: the box has a 2-pixel border.
        QCOMPARE(go->geometry(), QRect(1 + 2, 2 + 2, 60, 20));
        // Without an accessible name, the caption is used with its & mnemonic marker removed, so
        // "&Go" becomes "Go".
        QCOMPARE(go->accessibleName(), QStringLiteral("Go"));
        auto* stop = c.get<QPushButton>("Stop");
        QCOMPARE(stop->accessibleName(), QStringLiteral("Stop it"));
        // An explicit accessible name also becomes the control's tooltip.
        QCOMPARE(stop->toolTip(), QStringLiteral("Stop it"));
        QVERIFY(c.get<QLabel>("Value")->isHidden());
        auto* notes = c.get<QPlainTextEdit>("Notes");
        QCOMPARE(notes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(notes->font().family(), QStringLiteral("Arial"));
        QCOMPARE(notes->font().pointSizeF(), 9.0);
        // Tab order by index; the label takes no focus.
        QCOMPARE(nextInTabOrder(box), stop);
        QCOMPARE(nextInTabOrder(stop), go);
        QCOMPARE(nextInTabOrder(go), notes);
    }

    // Top is 330 twips = 22 px tall and spans the full width; Left is 1425 twips = 95 px wide and
    // takes the height below Top, 300 − 22 = 278; Fixed at 1440,360 sits at 96,24.
    void dockedControlsFollowTheClient() {
        QWidget client;
        client.resize(400, 300);
        // Shown, so that the later resize is delivered to the client straight away and the docked
        // controls are laid out again.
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
        QCOMPARE(c.widget("Top")->geometry(), QRect(0, 0, 400, 22));
        QCOMPARE(c.widget("Left")->geometry(), QRect(0, 22, 95, 278));
        // Docked controls follow the new size (700 wide, 500 − 22 = 478 high), while the undocked
        // picture box keeps its place and size.
        client.resize(700, 500);
        QCOMPARE(c.widget("Top")->geometry(), QRect(0, 0, 700, 22));
        QCOMPARE(c.widget("Left")->geometry(), QRect(0, 22, 95, 478));
        QCOMPARE(c.widget("Fixed")->geometry(), QRect(96, 24, 100, 100));
    }

    // 0x00C0C0C0 is silver, 192 in each channel, in the low-byte-red encoding; only an exact match
    // becomes transparent, so a pixel differing by one in red keeps its colour.
    void imageListMasksItsColour() {
        ImageList list(QSize(4, 4), 0x00C0C0C0);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(QColor(192, 192, 192));
        picture.setPixel(1, 1, qRgb(255, 0, 0));
        picture.setPixel(2, 2, qRgb(191, 192, 192)); // near silver stays
        list.add(QStringLiteral("k"), picture);
        const QImage masked = list.image(QStringLiteral("k"));
        QCOMPARE(qAlpha(masked.pixel(0, 0)), 0);
        QCOMPARE(masked.pixel(1, 1), qRgb(255, 0, 0));
        QCOMPARE(masked.pixel(2, 2), qRgb(191, 192, 192));
    }

    // ButtonClick carries the button's key string, and clicks arrive in the order they were made;
    // a tooltip also serves as the button's accessible name.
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
        QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("second"));
        QCOMPARE(clicks.at(1).at(0).toString(), QStringLiteral("first"));
        QCOMPARE(bar.button("first")->toolTip(), QStringLiteral("First tip"));
        QCOMPARE(bar.button("first")->accessibleName(), QStringLiteral("First tip"));
        QCOMPARE(bar.button("first")->size(), QSize(23, 22));
        // The separator is no button and raises nothing.
        int buttons = 0;
        // Separators are triggered on purpose to show that they emit no ButtonClick; the click
        // count must stay at two.
        for (QAction* a : bar.actions()) {
            if (a->isSeparator()) {
                a->trigger();
                continue;
            }
            ++buttons;
        }
        QCOMPARE(buttons, 2);
        QCOMPARE(clicks.count(), 2);
    }

    // The box spans x = 0…99, so a release at x = 100 is the first point outside it.
    void pictureBoxClicksOnlyWhenReleasedInside_data() {
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<int>("clicks");
        QTest::newRow("inside") << QPoint(30, 20) << 1;
        QTest::newRow("outside") << QPoint(300, 20) << 0;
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
        // The press is always inside the box; only where the release happens decides whether a
        // click is counted.
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&box, Qt::LeftButton, {}, release);
        QCOMPARE(spy.count(), clicks);
    }

    void toolWindowLifecycle() {
        MdiFrame frame;
        frame.show();
        ProbeWindow probe(frame.mdiArea(), false);
        QVERIFY(!probe.exists());

        // The first createOrHide builds the form but leaves it hidden, and Load runs exactly once.
        probe.createOrHide(); // created hidden, load action run
        QVERIFY(probe.exists());
        QVERIFY(!probe.isVisible());
        QCOMPARE(probe.loads, 1);
        QCOMPARE(probe.edit->text(), QStringLiteral("loaded"));

        probe.edit->setText(QStringLiteral("typed"));
        // Showing an existing window neither rebuilds the form nor runs Load again, so the typed
        // text survives.
        probe.Show(); // shown, maximised, active; contents kept
        QVERIFY(probe.isVisible());
        QVERIFY(probe.subWindow()->isMaximized());
        QCOMPARE(frame.mdiArea()->activeSubWindow(), probe.subWindow());
        QCOMPARE(probe.loads, 1);
        QCOMPARE(probe.edit->text(), QStringLiteral("typed"));

        probe.variable = 42;
        probe.subWindow()->close(); // the close box
        QVERIFY(!probe.exists());
        // Closing only schedules the deletion; flushing the deferred deletes destroys the form so
        // that the QPointer clears.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!probe.edit); // the form and its controls are gone

        // Show on a closed window builds the form afresh from the table and runs Load again, while
        // fields of the window object, such as variable, keep their values.
        probe.Show(); // created anew from the layout
        QCOMPARE(probe.loads, 2);
        QCOMPARE(probe.edit->text(), QStringLiteral("loaded"));
        QCOMPARE(probe.variable, 42);
        QCOMPARE(probe.subWindow()->windowTitle(), QStringLiteral("Probe Window"));
    }

    // The frame's own menus appear unless the active child has menus of its own, which then
    // replace them. Hiding a child with createOrHide makes the other child active, so its menus,
    // or the frame's, come back.
    void childMenusReplaceTheFramesMenus() {
        MdiFrame frame;
        QMenu* fileMenu = new QMenu(QStringLiteral("File"), &frame);
        frame.setFrameMenus({fileMenu});
        frame.show();
        ProbeWindow plain(frame.mdiArea(), false);
        ProbeWindow withMenus(frame.mdiArea(), true);
        const auto titles = [&] {
            QStringList t;
            for (QAction* a : frame.menuBar()->actions())
                t << a->text();
            return t;
        };
        QCOMPARE(titles(), QStringList{"File"});
        withMenus.Show();
        QCOMPARE(titles(), QStringList{"Probe"});
        plain.Show();
        withMenus.createOrHide();
        QCOMPARE(titles(), QStringList{"File"});
        withMenus.Show();
        plain.createOrHide();
        QCOMPARE(titles(), QStringList{"Probe"});
        closeWithCloseBox(withMenus);
        QCOMPARE(titles(), QStringList{"File"});
    }

    // ScriptedServices answers each dialog from a queue, and an empty queue means Cancel.
    // FileName, Color and the font fields change only on Chosen; a cancelled dialog leaves them as
    // they were.
    void commonDialogKeepsTheLastConfirmedChoice() {
        ScriptedServices env;
        CommonDialog dialog(env.dialogs, nullptr);
        dialog.FileName = QStringLiteral("*.rtf");
        QCOMPARE(dialog.ShowOpen(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.FileName, QStringLiteral("*.rtf"));
        env.dialogs.saveAnswers.enqueue(QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.ShowSave(), DialogOutcome::Chosen);
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.ShowOpen(), DialogOutcome::Cancelled);
        // The next dialog opens on the last confirmed name, as recorded in initialFileNames.
        QCOMPARE(env.dialogs.initialFileNames.last(), QStringLiteral("/tmp/a.rtf"));
        QCOMPARE(dialog.FileName, QStringLiteral("/tmp/a.rtf"));

        QCOMPARE(dialog.ShowColor(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.Color, 0u);
        env.dialogs.colourAnswers.enqueue(QColor(255, 0, 0));
        QCOMPARE(dialog.ShowColor(), DialogOutcome::Chosen);
        // Red (255,0,0) is stored with red in the low byte, giving 0x000000FF.
        QCOMPARE(dialog.Color, 0x000000FFu);
        QCOMPARE(dialog.ShowColor(), DialogOutcome::Cancelled);
        QCOMPARE(dialog.Color, 0x000000FFu);

        // Before any font is chosen, FontSize starts at 8.
        QCOMPARE(dialog.FontSize, 8.f);
        QFont f(QStringLiteral("Courier"));
        f.setPointSizeF(14);
        env.dialogs.fontAnswers.enqueue(f);
        QCOMPARE(dialog.ShowFont(), DialogOutcome::Chosen);
        QCOMPARE(dialog.FontName, QStringLiteral("Courier"));
        QCOMPARE(dialog.FontSize, 14.f);
    }
};

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Fixing the resolution at 96 dpi makes point-to-pixel conversions the same in this process
    // and in the measuring child, since both pass through here.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Child mode, started by warmUpRunsBesideTheMainThread: it prints the four widths separated by
    // spaces and returns before any test runs.
    if (qEnvironmentVariableIsSet("TAVRIN_MEASURE_ONLY")) {
        // The fresh process of warmUpRunsBesideTheMainThread.
        QStringList widths;
        for (int w : measureWord())
            widths << QString::number(w);
        std::fputs(qPrintable(widths.join(u' ')), stdout);
        return 0;
    }
    TestPlatform test;
    // Records the source directory so that QTest can find test data relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_platform.moc"
