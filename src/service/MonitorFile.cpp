#include "service/MonitorFile.h"

#include "base/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace zef {

QString MonitorFilePath(const QString &folder, const QString &prefix, quint32 serial)
{
    return QDir(folder).filePath(prefix + QString::number(serial, 16).toUpper() + QStringLiteral(".mon"));
}

bool MonitorFile::append(const QString &line, QString *error)
{
    QFile file(m_path);
    const bool created = !file.exists();
    if (created) {
        m_utf8 = true;
    } else if (!m_utf8) {
        // An existing file is looked at once, when this run first writes to it.
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Файл %1 не записан: %2").arg(m_path, file.errorString());
            return false;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(file.readAll());
        m_utf8 = !decoder.hasError();
        file.close();
    }
    const bool utf8 = *m_utf8;
    // A file made earlier carries its header already; a change of it in this run is said.
    if (!created && m_written.isNull())
        m_written = m_header;
    QString text;
    if (created || m_header != m_written)
        text += m_header + QStringLiteral("\r\n");
    text += line + QStringLiteral("\r\n");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("Файл %1 не записан: %2").arg(m_path, file.errorString());
        return false;
    }
    const QByteArray bytes = utf8 ? text.toUtf8() : StringToCp1251(text);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("Файл %1 не записан: %2").arg(m_path, file.errorString());
        return false;
    }
    m_written = m_header;
    return true;
}

} // namespace zef
