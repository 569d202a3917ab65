#pragma once
// Whether a page answer can hold the records that were asked for. A panel read answer does not
// say which address it comes from, so a page that answers another request (a late answer, a
// line that slipped) would pass every check of the frame. The records of a ring, read from
// the oldest towards the newest, are in time order and lie between the time stamps of the
// oldest and the newest record that the meter's descriptor gives: a page whose records go back
// in time, or lie outside those stamps, is asked for again.
//
// A meter's clock set back, or the panel writing its newest record over the oldest while the
// ring is read, gives real pages that fail this test too. Such a page comes back the same when
// it is asked for again, while a misplaced answer does not: a page whose records are the same
// twice in a row is taken as it is.

#include <QByteArray>
#include <QList>

namespace zef {

struct PageTimes {
    double afterMs = 0.0;   // the time of the record taken just before the page
    bool hasAfter = false;  // there is one (a reading that starts at the ring's oldest has none)
    double firstMs = 0.0;   // the descriptor's oldest and newest time stamps
    double lastMs = 0.0;
    bool hasRange = false;  // the descriptor's stamps are valid
};

// The page's record times (in ring order) continue `times.afterMs` without going back and lie
// within the descriptor's stamps.
bool PageTimesPlausible(const QList<double> &recordTimes, const PageTimes &times);

// Follows one page index while its answers are judged: the records of the last answer that
// failed the time test, to be compared with the next answer's.
class PageConfirmation {
public:
    // Whether the records of an answer that failed the time test may be taken: they are the
    // same as the previous answer's for the same page. Otherwise they are remembered.
    bool sameAgain(const QByteArray &records);
    void reset() { m_suspect.clear(); }

private:
    QByteArray m_suspect;
};

} // namespace zef
