#pragma once

#include <QString>

#include <functional>

namespace brevane {

// The main window's status line as the core sees it: a long operation that has no window of
// its own says there what it is doing. The program installs the main window's line; without
// one nothing is shown.
using StatusLine = std::function<void(const QString& text)>;  // empty text hides the line

// Installs the line; returns the one installed before (so that a test can put it back).
StatusLine setStatusLine(StatusLine line);

// Shows the text on the status line; empty text hides it.
void ShowProgress(const QString& text);

// Hides the line if it still shows the text: what was said there has done its work, unless
// something else has been said since.
void WithdrawProgress(const QString& text);

// What the line shows now, for a line that is also written without ShowProgress (the main
// window's own texts: a command's progress, a menu entry's tip); empty when it is hidden.
void NoteStatusLine(const QString& text);

// Shows an operation's progress while it lives: its text at once, and the line hidden when
// the operation ends, however it ends. An operation inside another leaves both to the outer one.
class ProgressShown {
public:
    explicit ProgressShown(const QString& operation);
    ~ProgressShown();
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;
};

// " <operation>: <what>" for the outermost operation showing its progress; nothing when none is.
void ShowProgressStep(const QString& what);

}  // namespace brevane
