#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QTextBlock>
#include <QTimer>

class QTextDocument;

namespace platform {

// Qt lays a document out a step at a time, each step twice the one before,
// up to 200,000 characters: a second's work in one turn of the event loop
// for a document of short paragraphs. The pacer takes Qt's steps in its
// place, a slice of layout at a time: short slices with a rest between them
// while the user (or a screen reader) is at work, so the window answers at
// once, and longer slices back to back while nothing has come for a moment,
// so a long document is laid out in little more than the layout's own time.
class LayoutPacer final : public QObject {
    Q_OBJECT
public:
    explicit LayoutPacer(QObject* parent = nullptr);

    // Paces the layout of `document` from now on (a box's document may be
    // replaced); the pages get a height at once, in a turn of their own.
    void watch(QTextDocument* document);
    // Whether layout is still to do.
    bool isPacing() const { return m_pace.isActive(); }
    // How many slices of layout the pacer has run in Qt's place.
    int slicesLaidOut() const { return m_slicesLaidOut; }
    // For work that waits on the layout: lays out a slice at once, as long
    // as the pacer's own slices are at this moment, and returns the first
    // paragraph still to lay out (none once all are). The pacer's own next
    // slice gives way to it.
    QTextBlock layOutASliceNow();

    // Qt's lazy layout runs on a timer of this interval, which tells it
    // from the layout's other timer (0 ms, the size report the scroll bars
    // follow). A Qt whose layout timer runs otherwise is not paced.
    static constexpr int QtLayoutStepMs = 10;
    // Whether Qt's lazy layout timer runs on `layout` (that one timer, when
    // `timerId` is given).
    static bool qtLayoutTimerRuns(const QObject* layout, int timerId = -1);

    // Qt's layout holds heights in fixed point, to 8,388,607 pixels on a
    // page (INT_MAX / 256). On a page of no set height, a line past that
    // point waits for a next page that never comes, and the layout never
    // ends: some 600,000 lines in. A page just short of that height goes on
    // to the next page instead, lower by the page's margins and at most a
    // line.
    static constexpr double TallestPage = 8388600;
    static void keepPagesFinite(QTextDocument& document);
    static QSizeF finitePage(QSizeF page);
    // A cursor put in a paragraph not yet laid out has the layout reach it
    // first, through every paragraph before: a screen reader asking for the
    // length puts one at the end. The last paragraph is laid out ahead of
    // its turn for such a cursor (at the top, until its turn comes).
    static void layOutAhead(const QTextBlock& last);

    // Whether nothing has asked the suite for anything for a moment (no
    // input, no request from another program): the pacer then lays out in
    // longer slices, back to back.
    static bool userIsQuiet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutASlice();
    // Lays out for up to `sliceNs`; true once the layout is done. A layout
    // that an edit ended short starts again at once when `resumeNow`, else
    // once the user is quiet.
    bool layOut(qint64 sliceNs, bool resumeNow = false);

    QPointer<QTextDocument> m_document;
    QTimer m_pace;
    int m_slicesLaidOut = 0;
    bool m_sliceTakenNow = false;
    bool m_editedWhileLayingOut = false;
    QMetaObject::Connection m_edits; // to the document watched
};

} // namespace platform
