#pragma once
// Whether a page answer can hold the records that were asked for. A panel read answer does not
// say which address it comes from, so a page that answers another request (a late answer, a
// line that slipped) would pass every check of the frame. The records of a ring, read from
// the oldest towards the newest, are in time order and lie between the time stamps of the
// oldest and the newest record that the meter's descriptor gives; the record at the ring's
// first index carries the oldest stamp and the one at its last index the newest. A page whose
// records go back in time, lie outside those stamps or miss those two is asked for again.
//
// A meter's clock set back, or the panel writing its newest record over the oldest while the
// ring is read, gives real pages that fail this test too. Such a page comes back the same when
// it is asked for again, while a misplaced answer does not: a page whose records are the same
// in two answers in a row, both surely their requests' own (the link's certain answers), is
// taken as it is, unless the store holds every one of its records already (a copy of a page
// read before is never a page of new records).

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace zef {

struct PageTimes {
    double afterMs = 0.0;   // the time of the record taken just before the page
    bool hasAfter = false;  // there is one (a reading that starts at the ring's oldest has none)
    double firstMs = 0.0;   // the descriptor's oldest and newest time stamps
    double lastMs = 0.0;
    bool hasRange = false;  // the descriptor's stamps are valid
    quint32 firstIndex = 0;  // the descriptor's first and last ring index and the ring's size
    quint32 lastIndex = 0;
    quint32 capacity = 0;    // 0: the indexes are not checked
};

// The page's record times (in ring order, the first at ring index `startIndex`) continue
// `times.afterMs` without going back, lie within the descriptor's stamps, and are the
// descriptor's stamps at its first and last index.
bool PageTimesPlausible(const QList<double> &recordTimes, quint32 startIndex, const PageTimes &times);

// Follows one page index while its answers are judged: the records of the last answer that
// failed the time test, to be compared with the next answer's.
class PageConfirmation {
public:
    // Whether the records of a certain answer that failed the time test may be taken: they are
    // the same as the previous certain answer's for the same page. Otherwise they are
    // remembered.
    bool sameAgain(const QByteArray &records);
    void reset() { m_suspect.clear(); }

private:
    QByteArray m_suspect;
};

} // namespace zef
