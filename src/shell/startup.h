#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace brevane {

// The program's version: major, minor and revision joined by ".".
QString VersionText();

// The firm title printed in page headers when no title file says otherwise.
inline const QString kDefaultPrintTitle = QStringLiteral("The Fennrow Systems, Inc.");
inline const QString kPrintTitleFile = QStringLiteral("PrtTitle.txt");

// The print title: the first line of "PrtTitle.txt" in the program folder when that file
// holds a line, else the default title.
QString ReadPrintTitle(const QString& programFolder);

// Run whenever the main window gets the focus (and twice at start-up): debug mode and the
// print title are read again into the working state.
void RunFocusRoutine(const QString& programFolder);

// Captions of the main window.
QString MainWindowCaption();                                   // no report file open
QString MainWindowCaptionWithFile(const QString& fileTitle);   // after Open and Save As
QString NewReportCaption(const QString& fileTitle);            // after New

// The caption of the high-quality print switch, naming what choosing it will do.
QString HighQualityCaption();
// Flips the "PrintQuality" setting and returns the entry's new caption.
QString SwitchHighQualityPrinting();

// The refusal of a second copy.
inline const QString kProductName = QStringLiteral("Brevane 2088-92");
QString SecondCopyTitle();
QString SecondCopyText();

// How long the splash window stays, in milliseconds: none in debug mode.
int SplashWaitMs(bool debugMode, int normalWaitMs = 3000);

// Files of the program folder opened on request.
inline const QString kHelpFileName = QStringLiteral("BREVANE FORM 2088");
inline const QString kPart1Document = QStringLiteral("P1339.DOCX");
inline const QString kBadDebtDocument = QStringLiteral("BAD DEBT.DOCX");
// The help file: "BREVANE FORM 2088" in the program folder, as an HTML or PDF file or with no
// extension, whichever exists first; the HTML name when none does.
QString HelpFilePath(const QString& programFolder);

// The text of the help label and its scroll in from below after a report file is opened.
inline const QString kHelpText = QStringLiteral(
    "Use the menus at the top of the form to manipulate Brevane.  Use the Edit menu to edit worksheet "
    "information.  Use View to review worksheets and use Report File to perform all generalized operations.");

// The help-text scroll, driven by the main window's 100 ms timer. The state word is empty
// (idle, or about to start), "Running" or "Stopped"; an interval of 0 means the timer no
// longer ticks.
class HelpScroll {
public:
    static constexpr int kLeadingLines = 14;
    static constexpr int kTickMs = 100;

    QString stateWord;
    int interval = 0;
    QString text = kHelpText;

    // Starts a new scroll: empty state word, the timer ticking.
    void start();
    // Asks a running scroll to put the text in place at its next tick.
    void requestStop() { stateWord = QStringLiteral("Stopped"); }
    // One tick of the timer; true when the tick moved the text up a line, which also makes
    // the help label visible.
    bool tick();

private:
    void stop();
};

// Refuses a second copy of the program for the same user: a lock file in the user's
// runtime folder (or the temporary folder). A lock left by a copy that is no longer
// running does not count.
class SingleCopyLock {
public:
    explicit SingleCopyLock(QString path = defaultPath());
    ~SingleCopyLock();
    // True when no other copy holds the lock; this copy then holds it until it ends.
    bool acquire();
    QString path() const { return path_; }
    static QString defaultPath();

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace brevane
