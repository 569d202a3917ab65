#pragma once
// Export of stored archives to *.vd5 files ("Выгрузка в файл *.vd5"): per meter one file with
// a 256-byte header (the meter's identity and its five archive descriptors) followed by the
// stored records of each kind in the panel's own record layout.
//
// Header (little-endian, every byte not named is 0): 0 family signature (4), 4 "-0", 6 "1" +
// modification, 8 serial (4), 16 version text "LL.HH", 21 0xAA, 22 + 4(k−1) first index and
// 24 + 4(k−1) last index of kind k, 42 + 2(k−1) capacity, 64 + 8(k−1) offset of the kind's
// first record, 68 + 8(k−1) its record count. Records of kinds 1..4 take 64 bytes, events 8;
// a reading record stamped 23:59:59 is written as 24:00:00.

#include "link/Operation.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace zef {

class ArchiveStore;
class MeterTable;
struct TMeterEntry;

constexpr int kVd5HeaderSize = 256;

// "00012345.vd5": eight upper-case hex digits.
QString Vd5FileName(quint32 serial);
// The export folder: `configured` (ini "Path_vd5db") when not empty, else the program folder.
QString Vd5ExportFolder(const QString &configured, const QString &programFolder);

// The 256 header bytes with zero offsets and counts (filled by BuildVd5File).
QByteArray Vd5Header(const TMeterEntry &entry);
// One record in the panel's layout from a row of the archive statement (date, flags, D1..D14).
QByteArray Vd5Record(int kind, double dateMs, qint64 flags, const std::array<double, 14> &values);

// The whole file of one meter: for each kind the stored records whose time stamp lies within
// the descriptor's FirstTime..LastTime (both ends included), in the store's order. Throws
// StoreError when the query fails. `counts` receives the record count per kind.
QByteArray BuildVd5File(const TMeterEntry &entry, ArchiveStore &store, std::array<int, 5> *counts = nullptr);

// A long operation (zef::Operation) over the store alone: one file per cell, a cancel is
// honoured before the next file. Done with finalText() as its message when every file was
// written; failed with finalText() (how many were written, which were not and why) when a file
// could not be written; failed with the store's message when a query failed (the run ends
// there); failed without writing anything when no cell was given.
class ArchiveExporter : public Operation
{
    Q_OBJECT
public:
    ArchiveExporter(MeterTable &meters, ArchiveStore &store, QObject *parent = nullptr);

    // What the next run writes: one file per cell into `folder` (created one level deep when
    // missing). Each file is written beside its final name and renamed, so no half-written
    // file carries the name. A file that cannot be written is reported (fileFailed) and the
    // next cell goes on.
    void setJob(const QList<int> &cells, const QString &folder);
    // Files the last run wrote.
    int written() const { return m_written; }

    // The path (folder and name) of the last file written; empty when none was.
    const QString &lastFileName() const { return m_lastFileName; }
    // Every file written: "Выгрузка в файлы " + last file name + " завершена". Otherwise how
    // many files were written and, one per line, each file not written with its reason.
    QString finalText() const;

Q_SIGNALS:
    // "Не могу сохранить в файл" for this cell; `reason` says why.
    void fileFailed(int cell, const QString &path, const QString &reason);
    void fileWritten(int cell, const QString &path, int records);
    // The row of `cell` has been processed (it is unchecked).
    void rowFinished(int cell);

protected:
    OperationResult run() override;

private:
    void exportCell(int cell);

    MeterTable &m_meters;
    ArchiveStore &m_store;
    QList<int> m_cells;
    QString m_folder;
    int m_written = 0;
    QString m_lastFileName;
    struct Failure {
        QString path;
        QString reason;
    };
    QList<Failure> m_failures;
};

inline const QString kExportFailedText = QStringLiteral("Не могу сохранить в файл");
inline const QString kExportNothingCheckedText = QStringLiteral("Не отмечен ни один прибор: выгружать нечего");

} // namespace zef
