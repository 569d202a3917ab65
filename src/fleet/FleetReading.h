#pragma once
// Reading many panels at once: each panel of the list has its own home folder under the
// fleet's root (its zef.ini and data/, made on first use) and is read by a zefctl process of
// its own — "zefctl --home ROOT/NAME <link options> --quiet read-archives [--hourly]", then,
// with a database, "zefctl --home ROOT/NAME push --db URL" — up to `jobs` panels at a time. A
// panel that fails never stops the others. The workers' figures come from the tables they print
// on standard output (read-archives: one row per meter with its records; push: the sent,
// added and already-there counts).
//
// A cancel terminates every worker (each stops its reading as zefctl does on Ctrl-C, the store
// keeping what it committed) and waits for them.

#include "fleet/PanelsFile.h"
#include "link/Operation.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace zef {

struct FleetOptions
{
    QList<FleetPanel> panels;
    QString root;           // the panels' homes are ROOT/NAME
    QString program;        // the zefctl executable the workers run
    QStringList commonArgs; // zefctl options every worker gets before its own (timing, --tries)
    int jobs = 1;
    QString dbAddress;      // empty: no push
    bool hourly = false;
};

struct FleetPanelResult
{
    QString name;
    int meters = 0;
    qint64 newRecords = 0;
    qint64 pushed = -1;     // records added to the database; -1 when there was no push
    double seconds = 0.0;
    bool ok = false;
    QString outcome;        // "готово", or what failed and why
};

class FleetReading : public Operation
{
    Q_OBJECT
public:
    explicit FleetReading(QObject *parent = nullptr);
    ~FleetReading() override;

    void setOptions(const FleetOptions &options) { m_options = options; }
    // Every panel's result, in the order of the list (after the end).
    const QList<FleetPanelResult> &results() const { return m_results; }

Q_SIGNALS:
    // A panel is over: read (and pushed), or failed.
    void panelFinished(const zef::FleetPanelResult &result);

protected:
    OperationResult run() override;
    bool failedOnLine() const override { return false; }

private:
    struct Worker;
    void startNext();
    void startStage(Worker &w);
    void stageFinished(Worker &w, int exitCode, bool crashed);
    void stopAll();

    FleetOptions m_options;
    QList<FleetPanelResult> m_results;
    std::vector<std::unique_ptr<Worker>> m_workers;
    qsizetype m_next = 0;
    int m_running = 0;
    int m_finished = 0;
};

// The figures a worker printed: read-archives' table (meters, records) and push's table.
void ParseReadingTable(const QString &out, int *meters, qint64 *records);
bool ParsePushTable(const QString &out, qint64 *sent, qint64 *added);

} // namespace zef
