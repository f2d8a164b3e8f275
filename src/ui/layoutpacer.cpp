#include "ui/layoutpacer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// While the user is at work: slices of a few milliseconds, with a rest
// between them in which the window answers at once (a screen reader's walk
// of the window is many requests in turn, each waiting out a slice).
constexpr qint64 BusySliceNs = 3'000'000;
constexpr int BusyRestMs = 10;
// Once nothing has come for a moment: slices back to back, each short
// enough that a key pressed meanwhile shows within a frame.
constexpr qint64 QuietSliceNs = 12'000'000;
constexpr qint64 QuietAfterMs = 250;
// How far each part of a slice reaches.
constexpr int PartBlocks = 500;

// When the user, or a program acting for one, last asked the suite for
// something: input events, and the calls that reach the interface thread
// from other threads (a screen reader's requests arrive so).
class ActivityWatch final : public QObject {
public:
    static ActivityWatch& instance() {
        static auto* watch = [] {
            auto* w = new ActivityWatch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }
    bool quiet() const { return m_since.elapsed() >= QuietAfterMs; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
            m_since.start();
            break;
        case QEvent::MetaCall:
            // Requests from outside reach the bus's objects; a queued call
            // to a widget is the window's own work (the text box's, during
            // the very layout this paces).
            if (!receiver->isWidgetType())
                m_since.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit ActivityWatch(QObject* parent)
        : QObject(parent) {
        m_since.start();
    }
    QElapsedTimer m_since;
};

// The first paragraph not laid out: a whole layout clears every paragraph
// and goes from the first on, so those before it hold lines and those
// after hold none. Null when all are laid out.
QTextBlock firstNotLaidOut(const QTextDocument& document) {
    int low = 0, high = document.blockCount(); // laid out below low, not from high
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (document.findBlockByNumber(middle).layout()->lineCount() > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return document.findBlockByNumber(low);
}

// Whether the layout has reached the end: the last paragraph has its line
// ahead of its turn, the one before it has its own once the layout is done.
bool laidOutToTheEnd(const QTextDocument& document) {
    const QTextBlock before = document.lastBlock().previous();
    return !before.isValid() || before.layout()->lineCount() > 0;
}

} // namespace

LayoutPacer::LayoutPacer(QObject* parent)
    : QObject(parent) {
    ActivityWatch::instance();
    connect(&m_pace, &QTimer::timeout, this, &LayoutPacer::layOutASlice);
}

bool LayoutPacer::userIsQuiet() {
    return ActivityWatch::instance().quiet();
}

void LayoutPacer::watch(QTextDocument* document) {
    if (m_document)
        m_document->documentLayout()->removeEventFilter(this);
    disconnect(m_edits);
    m_document = document;
    m_editedWhileLayingOut = false;
    document->documentLayout()->installEventFilter(this);
    // Told before Qt's layout takes the edit in.
    m_edits = connect(document, &QTextDocument::contentsChange, this, [this, document] {
        if (document == m_document && qtLayoutTimerRuns(document->documentLayout())) {
            m_editedWhileLayingOut = true;
            if (!m_pace.isActive())
                m_pace.start(BusyRestMs);
        }
    });
    m_pace.start(BusyRestMs); // the pages' height, in a turn of its own
}

bool LayoutPacer::qtLayoutTimerRuns(const QObject* layout, int timerId) {
    const auto* dispatcher = QAbstractEventDispatcher::instance(layout->thread());
    if (!dispatcher)
        return false;
    for (const auto& timer : dispatcher->registeredTimers(const_cast<QObject*>(layout)))
        if (timer.interval == QtLayoutStepMs && (timerId < 0 || timer.timerId == timerId))
            return true;
    return false;
}

void LayoutPacer::keepPagesFinite(QTextDocument& document) {
    if (document.pageSize().height() < 0)
        document.setPageSize(finitePage(document.pageSize()));
}

QSizeF LayoutPacer::finitePage(QSizeF page) {
    if (page.height() < 0)
        page.setHeight(TallestPage);
    return page;
}

void LayoutPacer::layOutAhead(const QTextBlock& last) {
    QTextLayout* layout = last.layout();
    if (layout->lineCount() > 0)
        return;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(0); // as long as its text, as without wrapping
    layout->endLayout();
}

bool LayoutPacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Timer && m_document && watched == m_document->documentLayout() &&
        qtLayoutTimerRuns(watched, static_cast<QTimerEvent*>(event)->timerId())) {
        if (!m_pace.isActive())
            m_pace.start(BusyRestMs);
        return true; // the step is taken here, in slices
    }
    return QObject::eventFilter(watched, event);
}

void LayoutPacer::layOutASlice() {
    if (std::exchange(m_sliceTakenNow, false))
        return; // one slice a turn
    const bool quiet = userIsQuiet();
    if (m_document && !layOut(quiet ? QuietSliceNs : BusySliceNs))
        m_pace.setInterval(quiet ? 0 : BusyRestMs); // the rest in the next turns
    else
        m_pace.stop();
}

QTextBlock LayoutPacer::layOutASliceNow() {
    m_sliceTakenNow = true;
    if (!m_document || layOut(userIsQuiet() ? QuietSliceNs : BusySliceNs, true))
        return {};
    return firstNotLaidOut(*m_document);
}

bool LayoutPacer::layOut(qint64 sliceNs, bool resumeNow) {
    QTextDocument& document = *m_document;
    if (document.pageSize().isNull())
        return true; // no page: Qt lays nothing out, nor does the pacer
    keepPagesFinite(document);
    layOutAhead(document.lastBlock());
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (m_editedWhileLayingOut && !qtLayoutTimerRuns(layout)) {
        // An edit above where the layout has reached has Qt's layout move
        // every paragraph after it, on through those without lines, whose
        // height of nothing never brings it to its stop: it ends at the last
        // one and takes the document as laid out, the rest never shown. The
        // layout starts again from the top, once the user pauses (each key
        // would end it again).
        if (laidOutToTheEnd(document))
            m_editedWhileLayingOut = false;
        else if (!resumeNow && !userIsQuiet())
            return false;
        else {
            m_editedWhileLayingOut = false;
            document.setPageSize(document.pageSize()); // Qt's whole layout, in its steps
        }
    }
    QElapsedTimer slice;
    slice.start();
    if (qtLayoutTimerRuns(layout))
        ++m_slicesLaidOut;
    while (qtLayoutTimerRuns(layout)) {
        if (slice.nsecsElapsed() >= sliceNs)
            return false;
        const QTextBlock next = firstNotLaidOut(document);
        const QTextBlock reach =
            next.isValid() ? document.findBlockByNumber(std::min(next.blockNumber() + PartBlocks,
                                                                 document.blockCount() - 1))
                           : document.lastBlock();
        layout->blockBoundingRect(reach); // lays out up to it
    }
    return true;
}

} // namespace platform
