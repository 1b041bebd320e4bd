#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace brevane {

// Process message logs. A long operation opens the log of its process (a table named after
// the process followed by "ErrLog"); while it is open, LogMessage writes every message
// there instead of showing a box, and EndProcessLog shows the rows together afterwards.

// The log table of a process: "Calc" -> "CalcErrLog".
QString ProcessLogTable(const QString& process);

// Replaces the process's log table by an empty one and makes it the open log (a log already
// empty is kept as it is: nothing is written). Closes the "View Messages" window when it is open.
void StartProcessLog(const QString& process);

// Makes the process's log table, empty, where the report has none; one that exists is left as it
// is, rows and all. Opens no log.
void MakeProcessLog(const QString& process);

// Makes the process's existing log the open one without touching its rows; empty text
// suspends logging.
void SetProcessLog(const QString& process);

struct ProcessLogRow;

// Closes the open log. With show, the rows of the process's log (if any) are shown in the
// "View Messages" window, and among them, in their place, notLogged: messages of the process
// that the log could not take (another program held its file), which are not lost for that. When
// the log cannot be read, notLogged is shown alone before the failure is thrown.
void EndProcessLog(const QString& process, bool show, const std::vector<ProcessLogRow>& notLogged = {});

// The message routine. With no log open: shows a message box (buttons and title as a
// message box takes them) and returns the button chosen (1 OK, 2 Cancel, 6 Yes, 7 No).
// With a log open: writes one row and returns 0. The level comes from the icon bits of the
// buttons, overridden by "Error", "Warning" or "Info" in the title; the worksheet is the word
// after "Worksheet " in the title, else "CRF".
int LogMessage(const QString& prompt, int buttons = 0, const QString& title = {});

// The field width of ErrForm.
constexpr int kErrFormWidth = 12;

// One row of a process log, as the "View Messages" window shows it.
struct ProcessLogRow {
    QString level;    // "E", "W" or "I"
    QString form;     // worksheet item code or "CRF"
    QString message;
};

// The row LogMessage writes for a message while a log is open.
ProcessLogRow ProcessLogRowOf(const QString& prompt, int buttons = 0, const QString& title = {});

// While one lives, LogMessage keeps the rows it would write to the open log instead of writing
// them (a message box, where no log is open, still shows at once): for work that holds one read
// of the report (a print), within which a write of the program's own could not wait for another
// program that waits itself for that read to end. write() writes them once that read is over.
class LogRowsKeptBack {
public:
    LogRowsKeptBack();
    // Rows not written go with it: whoever ends the work early writes them, or tells why not.
    ~LogRowsKeptBack();
    LogRowsKeptBack(const LogRowsKeptBack&) = delete;
    LogRowsKeptBack& operator=(const LogRowsKeptBack&) = delete;
    // Keeps no more rows, and writes those it kept, in their order and in one change, each to the
    // log it was meant for; one kept back inside another hands them to the outer one. Throws when
    // the report does not take them: they are kept then (unwritten()).
    void write();
    // The rows kept and not written, as the "View Messages" window shows them.
    std::vector<ProcessLogRow> unwritten() const;

private:
    struct Kept {
        QString table;
        ProcessLogRow row;
    };
    friend int LogMessage(const QString& prompt, int buttons, const QString& title);
    std::vector<Kept> rows_;
    bool keeping_ = true;
};

// What the "View Messages" window shows.
struct ProcessLogView {
    QString process;
    QString title;  // "The following messages were generated during the Calc process."
    std::vector<ProcessLogRow> rows;
};

// The "View Messages" window as the core sees it. The program installs a window; without
// one, nothing is shown.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    // Shows the rows in the window, modeless (a window already open takes the new rows).
    virtual void show(const ProcessLogView& view) = 0;
    // Closes the window when it is open.
    virtual void close() = 0;
};

// Installs the window; returns the one installed before (so that a test can put it back).
std::shared_ptr<MessageWindow> setMessageWindow(std::shared_ptr<MessageWindow> window);
MessageWindow& messageWindow();

// Shows rows in the "View Messages" window under the title of the process's log, without a log
// table: for messages that arise where no log is kept (no report file open, or nothing of the
// report's own).
void ShowProcessMessages(const QString& process, std::vector<ProcessLogRow> rows);

}  // namespace brevane
