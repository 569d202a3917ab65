/*
 * Reads a list of panels in parallel, one zefctl child process per panel. Each panel runs a
 * reading stage and, when a database address is set, a push stage on the same Worker. run() fills
 * each panel's result with the text "не считана", starts up to jobs workers, then waits while the
 * processes' signals arrive. Each finished panel starts the next one, so no more than jobs run at
 * once. Results come from the tables the children print and from their exit status. The last
 * stderr line gives the reason for a failure.
 */
#include "fleet/FleetReading.h"

#include <QDir>
#include <QProcess>

namespace zef {

namespace {

const QString kReadingHeader = QStringLiteral("Прибор\tЗаписи\tСостояние");
const QString kPushHeader = QStringLiteral("Отправлено\tДобавлено\tУже были");

// The last line a worker printed on standard error: why it failed, in its own words.
QString LastLine(const QByteArray &err)
{
    // Empty lines are dropped, so a trailing newline does not hide the last real line.
    const QStringList lines = QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

void ParseReadingTable(const QString &out, int *meters, qint64 *records)
{
    *meters = 0;
    *records = 0;
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(kReadingHeader);
    if (header < 0)
        return;
    // Rows are counted until the first line without exactly three tab-separated cells. For
    // example, a header followed by rows with 10 and 5 records gives 2 meters and 15 records.
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u'\t');
        if (cells.size() != 3)
            break;
        ++*meters;
        *records += cells[1].toLongLong();
    }
}

bool ParsePushTable(const QString &out, qint64 *sent, qint64 *added)
{
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(kPushHeader);
    // Returns false without touching the outputs when the header or the row after it is missing.
    // Only the first row after the header is read, and its third cell is ignored.
    if (header < 0 || header + 1 >= lines.size())
        return false;
    const QStringList cells = lines[header + 1].split(u'\t');
    bool ok1 = false, ok2 = false;
    if (cells.size() != 3)
        return false;
    *sent = cells[0].toLongLong(&ok1);
    *added = cells[1].toLongLong(&ok2);
    return ok1 && ok2;
}

struct FleetReading::Worker
{
    qsizetype index = 0;  // in the panel list
    bool pushing = false;
    QProcess process;
    QElapsedTimer clock;
};

FleetReading::FleetReading(QObject *parent) : Operation(nullptr, parent) {}

FleetReading::~FleetReading()
{
    stopAll();
}

OperationResult FleetReading::run()
{
    m_results.clear();
    m_workers.clear();
    for (const FleetPanel &p : m_options.panels)
        m_results.append(FleetPanelResult{p.name, 0, 0, -1, 0.0, false, QStringLiteral("не считана")});
    m_next = 0;
    m_running = 0;
    m_finished = 0;
    setProgress(0, int(m_options.panels.size()));
    Q_EMIT progressText(QStringLiteral("Чтение панелей: %1").arg(m_options.panels.size()));
    // For example, 5 panels with jobs = 2 start two workers. Each finished panel starts one more,
    // and the last start finds the list used up.
    for (int j = 0; j < qMax(1, m_options.jobs); ++j)
        startNext();
    // The workers' signals arrive while the operation waits; a cancel ends the wait at once.
    while (m_running > 0) {
        if (!pause(100)) {
            stopAll();
            return OperationResult::cancelled();
        }
    }
    for (const FleetPanelResult &r : m_results)
        if (!r.ok)
            return OperationResult::failed(QStringLiteral("Не все панели считаны"));
    return OperationResult::done(QStringLiteral("Все панели считаны"));
}

void FleetReading::startNext()
{
    if (m_next >= m_options.panels.size() || stopRequested())
        return;
    // Held through unique_ptr, so the reference w that the lambdas capture stays valid while
    // m_workers grows.
    auto worker = std::make_unique<Worker>();
    Worker &w = *worker;
    w.index = m_next++;
    m_workers.push_back(std::move(worker));
    ++m_running;
    w.clock.start();
    connect(&w.process, &QProcess::finished, this,
            [this, &w](int exitCode, QProcess::ExitStatus status) {
                stageFinished(w, exitCode, status != QProcess::NormalExit);
            });
    connect(&w.process, &QProcess::errorOccurred, this, [this, &w](QProcess::ProcessError e) {
        // Other process errors are left to the finished signal.
        if (e == QProcess::FailedToStart)
            stageFinished(w, -1, true);
    });
    startStage(w);
}

void FleetReading::startStage(Worker &w)
{
    const FleetPanel &panel = m_options.panels[w.index];
    const QString home = QDir(m_options.root).filePath(panel.name);
    QStringList args{QStringLiteral("--home"), home};
    args += m_options.commonArgs;
    if (!w.pushing) {
        // A home folder that cannot be created fails the panel without starting a process.
        if (!QDir().mkpath(home)) {
            m_results[w.index].outcome = QStringLiteral("папка %1 не создана").arg(home);
            stageFinished(w, -1, true);
            return;
        }
        args += panel.linkArgs;
        args << QStringLiteral("--quiet") << QStringLiteral("read-archives");
        if (m_options.hourly)
            args << QStringLiteral("--hourly");
    } else {
        args << QStringLiteral("--quiet") << QStringLiteral("push") << QStringLiteral("--db") << m_options.dbAddress;
    }
    w.process.setProgram(m_options.program);
    w.process.setArguments(args);
    w.process.start();
}

void FleetReading::stageFinished(Worker &w, int exitCode, bool crashed)
{
    FleetPanelResult &r = m_results[w.index];
    // Output is not read from a process that failed to start or crashed, so no table is parsed and
    // no reason is given.
    const QString out = crashed ? QString() : QString::fromUtf8(w.process.readAllStandardOutput());
    const QString reason = crashed ? QString() : LastLine(w.process.readAllStandardError());
    bool ok = !crashed && exitCode == 0;
    if (!w.pushing) {
        ParseReadingTable(out, &r.meters, &r.newRecords);
        if (!ok)
            r.outcome = QStringLiteral("чтение не удалось") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        if (ok && !m_options.dbAddress.isEmpty() && !stopRequested()) {
            // The push reuses the Worker. m_running is not decremented and the clock keeps going,
            // so seconds covers both stages.
            w.pushing = true;
            startStage(w);
            return;
        }
    } else {
        qint64 sent = 0, added = 0;
        if (ParsePushTable(out, &sent, &added))
            r.pushed = added;
        if (!ok)
            r.outcome = QStringLiteral("отправка в базу не удалась")
                + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    }
    // Only an outcome still at its initial text is renamed here.
    if (crashed && exitCode == -1 && r.outcome == QStringLiteral("не считана"))
        r.outcome = QStringLiteral("zefctl не запущен");
    if (ok)
        r.outcome = QStringLiteral("готово");
    r.ok = ok;
    r.seconds = double(w.clock.elapsed()) / 1000.0;
    --m_running;
    ++m_finished;
    setProgress(m_finished, int(m_options.panels.size()));
    Q_EMIT panelFinished(r);
    // Each finished panel frees a slot for the next one.
    startNext();
}

void FleetReading::stopAll()
{
    // Every worker is told at once, then each is waited for.
    for (auto &w : m_workers)
        if (w->process.state() != QProcess::NotRunning)
            w->process.terminate();
    for (auto &w : m_workers) {
        if (w->process.state() == QProcess::NotRunning)
            continue;
        // Disconnected so that a later finished signal no longer reaches stageFinished.
        w->process.disconnect(this);
        if (w->index < m_results.size())
            m_results[w->index].outcome = QStringLiteral("прервано");
        // A worker gets 30 s to finish after terminate. After that it is killed and given 5 s
        // more.
        if (!w->process.waitForFinished(30000)) {
            w->process.kill();
            w->process.waitForFinished(5000);
        }
    }
    // Zeroing m_running ends run()'s waiting loop.
    m_running = 0;
}

} // namespace zef
