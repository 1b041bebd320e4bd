#pragma once

#include "core/db/database.h"
#include "core/ports.h"
#include "core/working_state.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace brevane::test {

// A clock that stands still until a test moves it.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 0))) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(const QDateTime& t) { t_ = t; }
    void advance(int seconds) { t_ = t_.addSecs(seconds); }

private:
    QDateTime t_;
};

// Answers message boxes from a script and records every box and beep.
class ScriptedUser : public UserInteraction {
public:
    struct Box {
        QString prompt;
        int buttons;
        QString title;
    };
    int messageBox(const QString& prompt, int buttons, const QString& title) override;
    void beep() override { ++beeps; }

    // The answers to give, in order; when they run out, OK (or Yes for a Yes/No box).
    std::deque<int> answers;
    std::vector<Box> boxes;
    int beeps = 0;
    // Runs while a box is "shown", as the focus moves to a real one.
    std::function<void()> whileShown;
};

// While it lives, the program waits that long for a file another program holds.
class BusyTimeout {
public:
    explicit BusyTimeout(int ms) : saved_(db::Database::busyTimeoutMs()) { db::Database::setBusyTimeoutMs(ms); }
    ~BusyTimeout() { db::Database::setBusyTimeoutMs(saved_); }
    BusyTimeout(const BusyTimeout&) = delete;
    BusyTimeout& operator=(const BusyTimeout&) = delete;

private:
    int saved_;
};

// The windows that a test says are loaded, and which of them are bound to the open report.
class ListedWindows : public LoadedWindows {
public:
    QStringList formNames() const override { return names; }
    QStringList boundFormNames() const override;
    bool unloadAllExcept(const QStringList& keep) override;
    QStringList names;
    QStringList bound;
};

// Installs a fixed clock, a scripted user and an empty window list for the life of a test,
// and puts the working state back afterwards.
class ServicesScope {
public:
    ServicesScope();
    ~ServicesScope();
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<ScriptedUser> user;
    std::shared_ptr<ListedWindows> windows;

private:
    Services saved_;
};

// A new report database in a temporary folder, opened as the working state's report file.
class TempReport {
public:
    TempReport();
    ~TempReport();
    QString folder() const { return dir_.path(); }
    QString path() const { return path_; }
    db::Database& db() { return ws().db(); }
    // Closes the working state's handle (the file stays).
    void close();

    ServicesScope scope;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace brevane::test
