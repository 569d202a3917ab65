#pragma once
// The push that follows a reading in the window: a reading that ended well sends the store
// into the database the settings name, if they name one; one push at a time. Its progress and
// outcome are the push's own signals (push()).
//
// The address and the data folder are asked when the reading ends, so that a change of the
// settings between readings counts.

#include "fleet/ArchivePush.h"

#include <QObject>

#include <functional>

namespace zef {

class PushAfterReading : public QObject
{
    Q_OBJECT
public:
    PushAfterReading(Operation *reading, std::function<QString()> address, std::function<QString()> dataFolder,
                     QObject *parent = nullptr);

    ArchivePush &push() { return *m_push; }

private:
    void readingFinished(const OperationResult &result);

    ArchivePush *m_push;
    std::function<QString()> m_address;
    std::function<QString()> m_dataFolder;
};

} // namespace zef
