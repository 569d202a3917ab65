#pragma once
// The index of a table file by two integer key fields and a range field, kept beside the table
// ("<table>.zix"), so that the records of one key within a range are found without walking the
// table, and a table is opened without reading its records.
//
// The index is derived, never trusted over the table: it names the table file it describes
// (device and inode), where the records it covers end and how many they are, hashes of the
// table's field descriptions, of its first records and of the last bytes it covers, and the
// table's modification time then. Attach() takes it when these match the file (a file changed
// since must have grown: a writer only appends), extends it (in memory) by the records
// appended since, and builds it again by one walk of the table when they do not; a table that cannot be read
// fails there with the messages of reading it. Every record it names is tested by its user
// against all conditions: the index decides which records are read, never which pass.
//
// The file: a header with the identity above and a table of chunks, then the chunks. A chunk
// holds the entries (range value, record offset) of a run of records, grouped by key, each
// key's sorted by range value and offset, behind a directory of its keys (values, where their
// entries start, how many, lowest and highest range value) that carries its own hash. A build
// writes one chunk; records appended later are saved as a new chunk at the end (Save()), and
// chunks of similar size are merged into one, so that there are few and the bytes rewritten
// stay a small multiple of those appended. A small chunk (a reading's worth) is not forced to
// disk: the header carries a hash of its bytes, checked at open. A file that does not hold
// together (torn by a power cut, cut short, a chunk lost) is built again.

#include "store/TableFormat.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <sys/types.h>
#include <vector>

namespace zef {

// Field numbers: two integer key fields (second -1 when one) and a float or date-time range
// field (-1 when none).
struct TableIndexKeyFields
{
    int first = -1;
    int second = -1;
    int range = -1;
    bool operator==(const TableIndexKeyFields &) const = default;
    bool valid() const { return first >= 0; }
};

class TableIndex
{
public:
    static QString SidecarPath(const QString &tablePath);
    // Entries a build of the whole index holds at once before it spills them to a scratch file
    // (tests make it small; 0 builds in memory and writes the file after).
    static void SetBuildRunEntries(size_t entries);

    TableIndex();
    ~TableIndex();
    TableIndex(const TableIndex &) = delete;
    TableIndex &operator=(const TableIndex &) = delete;

    // Takes the index of the table file `path` whose bytes [0, size) are at `data` (mapped),
    // `device`/`inode` its identity, `header` its parsed header. `persist`: when the index had
    // to be built, or the records not in the saved one are many, the file beside the table is
    // written anew (never in place, so a writer's index beside it is never torn). Throws
    // StoreError with the bare message of reading the table when its records cannot be read.
    void Attach(const QString &path, dev_t device, ino_t inode, qint64 modified, const uchar *data, qint64 size,
                const TableHeader &header, TableIndexKeyFields keyFields, bool persist);
    void Reset();
    bool attached() const { return m_keyFields.valid(); }
    const TableIndexKeyFields &keyFields() const { return m_keyFields; }
    // The records the index covers: how many, and where (file offset) the last of them ends.
    quint32 recordCount() const { return m_count; }
    qint64 recordsEnd() const { return m_end; }
    // True when Attach() had to build the index by walking the whole table.
    bool built() const { return m_built; }
    // Records covered in memory but not in the file beside the table, and whether there is
    // such a file (one this index read or wrote).
    quint32 unsavedCount() const { return quint32(m_fresh.size()); }
    bool hasFile() const { return m_file != nullptr; }

    // File offsets of the records of key (a, b) whose range value lies within [lo, hi], in file
    // order.
    void Find(qint64 a, qint64 b, double lo, double hi, std::vector<quint32> *offsets) const;
    // Lowest and highest range value of the records of key (a, b); false when there are none.
    bool Span(qint64 a, qint64 b, double *lo, double *hi) const;

    // A writer appended a record (already declared by the table's header) at `offset`; the
    // covered records now end at `end`.
    void Add(qint64 a, qint64 b, double range, quint32 offset, qint64 end);
    // The key and range values of the record at p (for Add).
    void KeyOf(const uchar *record, qint64 *a, qint64 *b, double *range) const;
    // Writes the records added since the last save as a chunk at the end of the file beside
    // the table (merging chunks as above), when that file is still the one this index read or
    // wrote last; otherwise writes the whole index anew. The table as it is now: `tableHead`
    // its header, `firstRecords` its first HeadBytes() of records (fewer when it has fewer),
    // `tail` the last 32 bytes covered, `modified` its modification time in nanoseconds.
    // Failures are ignored: the index is only ever a help.
    void Save(const QByteArray &tableHead, const QByteArray &firstRecords, const QByteArray &tail, qint64 modified);
    static constexpr qint64 HeadBytes() { return 4096; }

    struct Entry
    {
        double range;
        quint32 offset;
    };
    struct Key
    {
        qint64 a;
        qint64 b;
        bool operator<(const Key &o) const { return a != o.a ? a < o.a : b < o.b; }
        bool operator==(const Key &o) const = default;
    };
    struct Chunk;

private:
    void Build(const uchar *data, qint64 size, const TableHeader &header, qint64 from, quint32 fromCount,
               std::vector<std::pair<Key, Entry>> *out);
    // Walks the whole table and writes its index file anew, in memory bounded by a run of
    // entries whatever the table's size; the file is then taken as this index's own. False when
    // the file could not be written (the caller builds in memory); throws as Build.
    bool BuildFile(const uchar *data, qint64 size, const TableHeader &header);
    bool Load(const QString &sidecar, dev_t device, ino_t inode, const uchar *data, qint64 size,
              const TableHeader &header);
    bool WriteWhole(const QByteArray &tableHead, const QByteArray &tail);

    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    TableIndexKeyFields m_keyFields;
    RecordLayout m_layout;
    char m_types[3] = {'i', 'i', 'f'};
    quint32 m_count = 0;
    qint64 m_end = 0;
    bool m_built = false;
    quint64 m_descHash = 0;
    qint64 m_modified = 0;
    quint64 m_headHash = 0;

    // The chunks of the saved file (mapped), oldest first, and the entries not saved yet.
    struct Mapping;
    std::unique_ptr<Mapping> m_file;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<std::pair<Key, Entry>> m_fresh;  // in file order
    quint32 m_savedCount = 0;
    qint64 m_savedEnd = 0;
};

} // namespace zef
