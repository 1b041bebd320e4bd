/*
 * Sends every status text through ShowProgress, which notes it before calling the installed line,
 * and keeps a stack of running operations so that the outermost one alone shows and hides the
 * line. The state is static and unlocked.
 */
#include "core/progress.h"

#include <QStringList>

namespace brevane {

namespace {

StatusLine& installed() {
    static StatusLine line;
    return line;
}

// What the line shows.
QString& shownText() {
    static QString text;
    return text;
}

// The operations showing their progress now, outermost first.
QStringList& operations() {
    static QStringList list;
    return list;
}

}  // namespace

StatusLine setStatusLine(StatusLine line) {
    StatusLine previous = std::move(installed());
    installed() = std::move(line);
    return previous;
}

void ShowProgress(const QString& text) {
    NoteStatusLine(text);
    if (installed()) installed()(text);
}

void WithdrawProgress(const QString& text) {
    // An empty text would otherwise match a line already hidden.
    if (!text.isEmpty() && shownText() == text) ShowProgress({});
}

void NoteStatusLine(const QString& text) { shownText() = text; }

ProgressShown::ProgressShown(const QString& operation) {
    operations().append(operation);
    if (operations().size() == 1) ShowProgress(QLatin1Char(' ') + operation);
}

ProgressShown::~ProgressShown() {
    // Takes off the last entry, not its own by name, so these objects must end in reverse order of
    // their making.
    operations().removeLast();
    if (operations().isEmpty()) ShowProgress({});
}

void ShowProgressStep(const QString& what) {
    if (!operations().isEmpty()) ShowProgress(QStringLiteral(" %1: %2").arg(operations().front(), what));
}

}  // namespace brevane
