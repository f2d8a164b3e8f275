/*
 * Lays out the stopwatch form from a fixed table of controls, then records instants from the
 * services clock into the TimerVariables it holds by reference and shows them on three labels.
 * startTiming stores the start and clears the end and elapsed labels. endTiming stores the end,
 * works out the elapsed seconds from the stored start, and fills the other two labels. Ending with
 * no start measures against a fixed date origin instead.
 */
#include "timer/timer.h"

#include <QLabel>
#include <QPushButton>

#include <array>
#include <cstdlib>

using namespace platform;

namespace {

// Clock times on the labels: 24-hour, two digits each.
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// 86400; formatSpan drops whole days by it and secondsSinceOrigin scales the day count by it.
constexpr qint64 secondsPerDay = 24 * 60 * 60;

// The picture box comes first, and each other row names it as its parent. The tab indexes run
// opposite to the listing order, so End Timing (1) comes before StartTiming (2). The three value
// labels have no caption; only their accessible descriptions name them.
const std::array<Control, 9> layoutRows = {{
    {.name = "Picture1",
     .kind = Kind::PictureBox,
     .left = 240,
     .top = 240,
     .width = 4455,
     .height = 2055,
     .tabIndex = 0,
     .accessibleName = QT_TRANSLATE_NOOP("TimerForm", "Stopwatch")},
    {.name = "cmdStart",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("TimerForm", "&StartTiming"),
     .left = 120,
     .top = 120,
     .width = 1215,
     .height = 495,
     .tabIndex = 2,
     .parent = "Picture1"},
    {.name = "cmdEnd",
     .kind = Kind::CommandButton,
     .caption = QT_TRANSLATE_NOOP("TimerForm", "&End Timing"),
     .left = 120,
     .top = 720,
     .width = 1215,
     .height = 495,
     .tabIndex = 1,
     .parent = "Picture1"},
    {.name = "Label1",
     .kind = Kind::Label,
     .caption = QT_TRANSLATE_NOOP("TimerForm", "Start Time"),
     .left = 1560,
     .top = 120,
     .width = 1215,
     .height = 495,
     .tabIndex = 8,
     .parent = "Picture1"},
    {.name = "Label2",
     .kind = Kind::Label,
     .caption = QT_TRANSLATE_NOOP("TimerForm", "End Time"),
     .left = 1560,
     .top = 720,
     .width = 1215,
     .height = 495,
     .tabIndex = 7,
     .parent = "Picture1"},
    {.name = "Label3",
     .kind = Kind::Label,
     .caption = QT_TRANSLATE_NOOP("TimerForm", "Elapsed Time"),
     .left = 1560,
     .top = 1320,
     .width = 1215,
     .height = 495,
     .tabIndex = 6,
     .parent = "Picture1"},
    {.name = "lblStart",
     .kind = Kind::Label,
     .left = 3000,
     .top = 120,
     .width = 1215,
     .height = 495,
     .flags = SingleBorder,
     .tabIndex = 5,
     .parent = "Picture1",
     .accessibleDescription = QT_TRANSLATE_NOOP("TimerForm", "Start Time")},
    {.name = "lblEnd",
     .kind = Kind::Label,
     .left = 3000,
     .top = 720,
     .width = 1215,
     .height = 495,
     .flags = SingleBorder,
     .tabIndex = 4,
     .parent = "Picture1",
     .accessibleDescription = QT_TRANSLATE_NOOP("TimerForm", "End Time")},
    {.name = "lblElapsed",
     .kind = Kind::Label,
     .left = 3000,
     .top = 1320,
     .width = 1215,
     .height = 495,
     .flags = SingleBorder,
     .tabIndex = 3,
     .parent = "Picture1",
     .accessibleDescription = QT_TRANSLATE_NOOP("TimerForm", "Elapsed Time")},
}};

// Zero-pads to at least two digits and never cuts: 7 gives "07", while 123 stays "123".
QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The seconds since the date origin at midnight: what an empty start
// counts as zero against.
qint64 secondsSinceOrigin(const QDateTime& t) {
    // Example: 1900-01-01 at 00:00:10.5 is 2 days after the origin, so 2 * 86400 + 10 = 172810;
    // integer division drops the milliseconds.
    static const QDate origin(1899, 12, 30);
    return origin.daysTo(t.date()) * secondsPerDay + t.time().msecsSinceStartOfDay() / 1000;
}

} // namespace

// The window's name, caption, restored client rectangle, icon and the control that takes the focus
// first.
ToolWindow::Settings TimerForm::windowSettings() {
    return {.name = "Timer",
            .caption = "Tavrin Timer",
            .restoredClientTwips = QRect(2745, 2820, 6900, 4680),
            .icon = ":/icons/timer.svg",
            .firstFocus = "Picture1"};
}

// Example: -90061 gives the sign "-", and 90061 % 86400 = 3661, which is 1 h, 1 min and 1 s, so
// the result is "-01:01:01".
QString TimerForm::formatSpan(qint64 seconds) {
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    const qint64 s = std::llabs(seconds) % secondsPerDay;
    return sign + twoDigits(s / 3600) + u':' + twoDigits(s / 60 % 60) + u':' + twoDigits(s % 60);
}

TimerForm::TimerForm(TimerVariables& variables, Services& services)
    : m_variables(variables)
    , m_services(services) {
    // Controls are looked up by the names in the table above, so a renamed row must be renamed
    // here too.
    const Controls c = buildLayout(this, layoutRows);
    lblStart = c.get<QLabel>("lblStart");
    lblEnd = c.get<QLabel>("lblEnd");
    lblElapsed = c.get<QLabel>("lblElapsed");
    connect(c.get<QPushButton>("cmdStart"), &QPushButton::clicked, this, &TimerForm::startTiming);
    connect(c.get<QPushButton>("cmdEnd"), &QPushButton::clicked, this, &TimerForm::endTiming);
}

void TimerForm::startTiming() {
    // Only the labels are cleared; endTime and elapsedTime keep their old values until the next
    // end.
    m_variables.startTime = m_services.clock.now();
    lblStart->setText(m_variables.startTime->toString(TimeFormat));
    lblEnd->clear();
    lblElapsed->clear();
}

void TimerForm::endTiming() {
    // Can run any number of times, and each run measures again from the same start.
    m_variables.endTime = m_services.clock.now();
    // Measured between the two instants, so a change of daylight-saving
    // time in between adds or removes nothing.
    m_variables.elapsedTime = m_variables.startTime
                                  ? m_variables.startTime->secsTo(*m_variables.endTime)
                                  : secondsSinceOrigin(*m_variables.endTime);
    lblEnd->setText(m_variables.endTime->toString(TimeFormat));
    // A span of a day or more shows only what is left past whole days, and an end before the start
    // shows with a minus.
    lblElapsed->setText(TimerForm::formatSpan(*m_variables.elapsedTime));
}
