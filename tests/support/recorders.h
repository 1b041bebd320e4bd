#pragma once

// Stand-ins that record what the program would show or print.

#include "core/logs.h"
#include "core/progress.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"

#include <optional>
#include <vector>

namespace brevane::test {

// Records what the "View Messages" window would be asked to show.
class RecordingWindow : public MessageWindow {
public:
    void show(const ProcessLogView& v) override { shown.push_back(v); }
    void close() override { ++closes; }
    std::vector<ProcessLogView> shown;
    int closes = 0;
};

// What the status line says while it lives, each text also handed to `also` when given.
struct StatusLineRecorded {
    explicit StatusLineRecorded(std::function<void(const QString&)> also = {})
        : previous(setStatusLine([this, also = std::move(also)](const QString& text) {
              shown << text;
              if (also) also(text);
          })) {}
    ~StatusLineRecorded() { setStatusLine(previous); }
    StatusLineRecorded(const StatusLineRecorded&) = delete;
    StatusLineRecorded& operator=(const StatusLineRecorded&) = delete;
    QStringList shown;
    StatusLine previous;
};

struct WindowScope {
    explicit WindowScope(std::shared_ptr<MessageWindow> w) : previous(setMessageWindow(std::move(w))) {}
    ~WindowScope() { setMessageWindow(previous); }
    std::shared_ptr<MessageWindow> previous;
};

// Records the jobs handed to the printer; can be told to have no printer or to fail.
class RecordingPrinter : public PrinterPort {
public:
    bool isAvailable() override { return available; }
    void print(const PrintJob& job) override {
        if (failure) throw *failure;
        jobs.push_back(job);
    }
    bool available = true;
    std::optional<PrintFailure> failure;
    std::vector<PrintJob> jobs;
};

struct PrinterScope {
    explicit PrinterScope(std::shared_ptr<PrinterPort> p) : previous(setPrinter(std::move(p))) {}
    ~PrinterScope() { setPrinter(previous); }
    std::shared_ptr<PrinterPort> previous;
};

struct LoggedRow {
    QString level, form, message;
};

// The rows of a process log table, in the order they were written.
inline std::vector<LoggedRow> logRows(const QString& table) {
    std::vector<LoggedRow> out;
    for (const auto& r : ws().db().query("SELECT ErrLevel, ErrForm, ErrMessage FROM " + db::quoteIdent(table) +
                                         " ORDER BY rowid"))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    return out;
}

}  // namespace brevane::test
