#pragma once
// Replacing a file so that a stop at any moment leaves either the old or the new content:
// the new content goes to a temporary file beside the target, is forced to disk, and then
// takes the target's name in one rename; the folder entry is forced to disk last.

#include <QString>

#include <memory>

class QTemporaryFile;

namespace zef {

class AtomicFileWriter
{
public:
    // The new content is written to the target's name followed by this and six random
    // characters; a copy of that name left by a stopped writer can be recognised as such.
    static constexpr const char *kCopySuffix = ".zefnew-";

    explicit AtomicFileWriter(const QString &path);
    ~AtomicFileWriter();  // an uncommitted temporary file is removed
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    bool Open(QString *error);
    bool Write(const char *data, qint64 size, QString *error);
    // replaceExisting false: fail, leaving the existing file alone, when the target exists.
    // syncFolder false: the folder entry is left for the caller to force (SyncFolder); until
    // then a power cut may bring back the old file, never a part of the new one.
    bool Commit(QString *error, bool replaceExisting = true, bool syncFolder = true);
    qint64 BytesWritten() const { return m_written; }

private:
    QString m_path;
    std::unique_ptr<QTemporaryFile> m_temp;
    qint64 m_written = 0;
};

// Writes `content` to `path` atomically as above.
bool WriteFileAtomically(const QString &path, const QByteArray &content, QString *error,
                         bool replaceExisting = true);

// Forces a folder's entries to disk (after a rename or a new file); false only on a real error.
bool SyncFolder(const QString &folder);

// How a finished new file takes its name without replacing a file that is there. A hard link
// does that on most file systems; FAT and exFAT (USB sticks) have no hard links, and there the
// name is taken by a rename that refuses an existing target, or, where the file system lacks
// even that, by a rename after a check that the name is free. Tests replace these calls to
// stage such file systems; each returns 0 or -1 with errno set, as the system calls do.
struct NewNameCalls
{
    int (*link)(const char *from, const char *to);
    int (*renameNoReplace)(const char *from, const char *to);
};
NewNameCalls &AtomicFileCalls();

} // namespace zef
