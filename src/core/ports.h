#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace brevane {

// The current time, read through one place so that tests can fix it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// What the core asks of a person. The program fills it with message boxes; tests fill it
// with a scripted answerer.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    // A message box in the style of the button codes the worksheets pass (0 OK, 16 critical,
    // 48 exclamation, 64 information, 1 OK/Cancel, 4 Yes/No, 256 second button default ...).
    // Returns the button chosen: 1 OK, 2 Cancel, 6 Yes, 7 No.
    virtual int messageBox(const QString& prompt, int buttons, const QString& title) = 0;
    virtual void beep() = 0;
};

// The windows that are loaded, by form name, oldest first.
class LoadedWindows {
public:
    virtual ~LoadedWindows() = default;
    virtual QStringList formNames() const = 0;
    // Those of them that are bound to the open report (they show or change it), oldest first.
    virtual QStringList boundFormNames() const = 0;
    // Unloads every loaded window but the main window and those named in keep (form names,
    // case ignored), from the last loaded to the first. False when a window refused to close
    // (it holds a row that cannot be written).
    virtual bool unloadAllExcept(const QStringList& keep) = 0;
};

// Message-box button codes.
namespace mb {
constexpr int OkOnly = 0;
constexpr int OkCancel = 1;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int NoCancel = 6;  // the program's own: a Yes/No/Cancel question whose Yes could not work
constexpr int Critical = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int DefaultButton2 = 256;
constexpr int DefaultButton3 = 512;
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace mb

// The ports the program runs with. Each starts with a plain default (system clock, a user
// interaction that answers OK and Yes without asking, no windows) until the program or a
// test installs its own.
struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<UserInteraction> ui;
    std::shared_ptr<LoadedWindows> windows;
};

Services& services();
QDateTime now();  // the services' clock, to the second

}  // namespace brevane
