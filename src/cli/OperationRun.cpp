/*
 * Runs an operation to its outcome with its progress and status texts sent to the session and a
 * quit signal cancelling it. A scope guard resets the quit handler and drops both connections on
 * return, whatever exec gives back.
 */
#include "cli/OperationRun.h"

#include "app/QuitOnSignal.h"
#include "cli/CliSession.h"

#include <QPointer>
#include <QScopeGuard>

namespace zef::cli {

OperationResult RunOperation(CliSession &session, Operation &operation, bool printTexts)
{
    // A text repeated by the next signal (the progress text that is also the status) is
    // printed once.
    QString last;
    auto print = [&session, &last, printTexts](const QString &text) {
        if (!printTexts || text.isEmpty() || text == last)
            return;
        last = text;
        session.status(text);
    };
    const auto c1 = QObject::connect(&operation, &Operation::progressText, print);
    const auto c2 = QObject::connect(&operation, &Operation::statusText, print);
    // The quit handler holds a guarded pointer, so a signal that comes after the operation is
    // destroyed cancels nothing.
    QPointer<Operation> running(&operation);
    QuitOnSignal([running] {
        if (running)
            running->cancel();
    });
    const auto restore = qScopeGuard([&] {
        QuitOnSignal([] {});
        QObject::disconnect(c1);
        QObject::disconnect(c2);
    });
    return operation.exec();
}

int ExitCodeOf(const OperationResult &result)
{
    return result.isDone() ? kExitOk : kExitFailed;
}

} // namespace zef::cli
