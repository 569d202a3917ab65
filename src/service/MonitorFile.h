#pragma once
// The live lists' files in the program's folder: "Monitor_<number>.mon" for the monitoring
// lines and "ADC_<number>.mon" for the converter codes (the meter number in upper-case
// hexadecimal without leading zeros). Lines end in CR LF. A file is created with its header
// line; later lines are appended, also by later runs. A new file is UTF-8; an existing one keeps its encoding
// (UTF-8 when its bytes are, else the Windows Cyrillic code page of older installations). A
// header changes with what the lines hold (the ADC list's unit): the new header is written
// before the first line that needs it.

#include <QString>

#include <optional>

namespace zef {

QString MonitorFilePath(const QString &folder, const QString &prefix, quint32 serial);

class MonitorFile {
public:
    MonitorFile(QString path, QString header)
        : m_path(std::move(path))
        , m_header(std::move(header))
    {
    }

    const QString &path() const { return m_path; }
    // The header the next lines need; written before the next line when it differs from the
    // one this file had last.
    void setHeader(const QString &header) { m_header = header; }

    // Appends `line` (with the header first where needed). False with the path and the
    // reason in `error` when the file cannot be written.
    bool append(const QString &line, QString *error);

private:
    QString m_path;
    QString m_header;
    QString m_written;  // the header this file has last, as far as this run knows
    std::optional<bool> m_utf8;  // the file's encoding, once known
};

} // namespace zef
