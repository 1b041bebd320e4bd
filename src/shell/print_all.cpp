#include "shell/print_all.h"

#include "core/catalogue.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/working_state.h"

#include <QLocale>
#include <QSet>

#include <cstring>

namespace brevane {

namespace {

struct Listed {
    QString item;
    QString name;
};

// Every registry row below level 900, killed ones included, in display-name order.
std::vector<Listed> registeredWorksheets() {
    std::vector<Listed> out;
    for (const auto& r : ws().db().query(
             QStringLiteral("SELECT Item, ItemName FROM Worksheets WHERE Calc_Lvl < 900 ORDER BY ItemName, rowid")))
        out.push_back({r[0].toString(), r[1].toString()});
    return out;
}

bool isS(const QString& item) { return item.startsWith(QLatin1Char('S'), Qt::CaseInsensitive); }

// The S worksheets come first, then the others, each part in display-name order.
std::vector<Listed> printOrder() {
    std::vector<Listed> all = registeredWorksheets(), out;
    for (const auto& l : all)
        if (isS(l.item)) out.push_back(l);
    for (const auto& l : all)
        if (!isS(l.item)) out.push_back(l);
    return out;
}

// Puts the word that begins at `at` in lower case where it is an ordinary word of a sentence: a
// capital and small letters ("The", "Permission"), or the article "A". A word in capitals
// ("PDF"), a name of one letter ("S Part I", "A-8-2"), the program's name and a path keep theirs.
void lowerOrdinaryWord(QString& text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && text[end].isLetter()) ++end;
    bool ordinary = end - at > 1 && text[at].isUpper() && QStringView(text).sliced(at, end - at) != u"Brevane";
    for (qsizetype i = at + 1; i < end && ordinary; ++i) ordinary = text[i].isLower();
    if (end - at == 1 && text[at] == QLatin1Char('A') && end + 1 < text.size() && text[end] == QLatin1Char(' ') &&
        text[end + 1].isLower())
        ordinary = true;
    if (ordinary) text[at] = text[at].toLower();
}

// The system's descriptions of a failed call ("Permission denied", "Read-only file system"), which
// a failure's words give after a colon or in brackets.
const QStringList& systemDescriptions() {
    static const QStringList all = [] {
        QStringList out;
        for (int n = 1; n < 256; ++n) out << QString::fromLocal8Bit(std::strerror(n));
        return out;
    }();
    return all;
}

// A failure's words as the rest of one sentence that a box begins ("...: "): its first word in
// lower case, and the system's description of a failed call within it; the sentences it has
// joined by semicolons (the program parts its sentences by two blanks); one closing period.
QString restOfSentence(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    if (text.isEmpty()) return text;
    lowerOrdinaryWord(text, 0);
    const QString between = QStringLiteral(".  ");
    for (qsizetype at = text.indexOf(between); at >= 0; at = text.indexOf(between, at + 2)) {
        text.replace(at, between.size(), QStringLiteral("; "));
        lowerOrdinaryWord(text, at + 2);
    }
    for (qsizetype at = 1; at < text.size(); ++at) {
        const bool afterColon = at >= 2 && text[at - 2] == QLatin1Char(':') && text[at - 1] == QLatin1Char(' ');
        if (!afterColon && text[at - 1] != QLatin1Char('(')) continue;
        const QStringView rest = QStringView(text).sliced(at);
        for (const QString& description : systemDescriptions())
            if (rest.startsWith(description)) {
                lowerOrdinaryWord(text, at);
                break;
            }
    }
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text;
}

}  // namespace

QString PrintGroupOf(const QString& item) {
    const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
    if (e && !e->printGroup.isEmpty()) return e->printGroup.toUpper();
    return item.toUpper();
}

bool PrintWorksheet(const QString& item, int fileNumber, bool doPrint) {
    const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
    const bool printable = e && e->print;
    if (printable && doPrint) {
        if (!ws().db().tableExists(item)) {
            // A worksheet dropped by an import stays listed until it is made again.
            LogMessage(QStringLiteral("Worksheet %1 has no table in this report file, so it was not printed.  "
                                      "Calculate the report to make it again.")
                           .arg(item),
                       mb::Exclamation, QStringLiteral("Warning: Worksheet ") + item + QStringLiteral(" Missing"));
        } else {
            e->print(fileNumber);
        }
    }
    return printable;
}

QString PrintingPagesText(qint64 page, qint64 pages) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral(" Print Entire CRF: printing page %1 of %2").arg(us.toString(page), us.toString(pages));
}

bool PrintEntireCrf(int fileNumber, const std::function<void(const QString&)>& showStatus,
                    const std::function<void()>& yield) {
    auto status = [&](const QString& t) {
        if (showStatus) showStatus(t);
    };
    LongOperation busy(yield);
    // The whole report is one print: one printed-at time, the header lines read once.
    const PrintRun run;
    // Making the print's log waits for the disk, which on a busy one takes a while: the print
    // of the whole report says at once that it has started.
    if (fileNumber == 0) status(QStringLiteral(" Print Entire CRF started."));
    try {
        StartProcessLog(QStringLiteral("Print"));
    } catch (...) {
        status(QString());
        throw;
    }
    // Where the print was written, when it went to a file: the status line keeps saying so.
    QString writtenTo;
    // Why the print file of pages that went out could not be kept.
    QString notKept;
    // What the print logged that the report would not take: shown with the log all the same.
    std::vector<ProcessLogRow> notLogged;
    // Closes the print's log, showing what it holds, and hides the status line, whatever
    // becomes of the log.
    const auto endPrint = [&] {
        const QString last = writtenTo.isEmpty() ? QString() : PrintedToText(writtenTo);
        try {
            EndProcessLog(QStringLiteral("Print"), true, notLogged);
        } catch (...) {
            status(last);
            throw;
        }
        status(last);
    };
    const auto printAll = [&](int file) {
        QSet<QString> printedGroups;
        for (const auto& l : printOrder()) {
            if (l.item.compare(QLatin1String("Sp3"), Qt::CaseInsensitive) == 0) continue;
            status(QStringLiteral(" Printing Worksheet: ") + l.name);
            const QString group = PrintGroupOf(l.item);
            if (!printedGroups.contains(group)) {
                if (PrintWorksheet(l.item, file, true)) printedGroups.insert(group);
            }
            if (yield) yield();
        }
    };
    // Every worksheet, the provider's number that names the file and the identity on every page
    // are read in one read of the report: another program's change waits until it is all read.
    const auto readAll = [&](const std::function<void()>& print) {
        PrintRead read;
        try {
            print();
            read.end();
        } catch (...) {
            read.endAfterFailure();
            notLogged = read.unwritten();
            throw;
        }
    };
    try {
        if (fileNumber == 0) {
            // The file takes its name once its pages have gone to the printer: a print said to
            // have failed leaves none, and an earlier one of the name as it was.
            PrintFileMade made;
            readAll([&] {
                // The provider number names the file; only a number of the stored form may.
                if (!IsStoredProviderNumber(ws().ProviderNumber))
                    throw PrintFileError(QStringLiteral("The provider number \"%1\" is not of the form NN-NNNN, so "
                                                        "the report cannot be printed.")
                                             .arg(ws().ProviderNumber));
                // A file that could not be written whole is not printed.
                made = MakePrintFile(ws().CrfFolder + QLatin1Char('/') + ws().ProviderNumber + QStringLiteral(".PRT"),
                                     printAll);
            });
            // Its pages go to the printer (or the PDF) a while yet: the print is complete once
            // they have gone, and not said to be before; the status line counts them meanwhile.
            // A printer or PDF that fails them is told as every failure of the print is, below,
            // and the file goes unnamed.
            status(QStringLiteral(" Print Entire CRF: printing the pages"));
            int orientation = kLandscape;
            PageProgress progress{made.pages(), [&](qint64 page, qint64 pages) {
                                      status(PrintingPagesText(page, pages));
                                  }};
            const int printed = PrintFileTellingCaller(made, orientation, &writtenTo, progress);
            try {
                made.name();
            } catch (const PrintFileError& e) {
                // The pages are out: a print file that cannot take its name now (its folder went
                // while they went out, a stick pulled) is no print that failed.
                if (printed != 0) throw;
                notKept = e.message();
            }
            if (printed == 0) status(QStringLiteral(" Print Entire CRF completed."));
        } else {
            readAll([&] { printAll(fileNumber); });
            status(QStringLiteral(" Printing completed."));
        }
    } catch (const std::exception& e) {
        // The clean-up tells nothing of its own: the failure that stopped the print is the one
        // told. A log that cannot be read goes unshown.
        try {
            endPrint();
        } catch (const std::exception&) {
        }
        // The caller's own file that could not take a line is the caller's to report: it
        // knows what the file is for.
        if (fileNumber >= 1 && dynamic_cast<const PrintFileError*>(&e)) throw;
        TellFailure(e, [](const QString& why) {
            LogMessage(QStringLiteral("The report could not be printed: %1").arg(restOfSentence(why)), mb::Critical,
                       QStringLiteral("Printing Error"));
        });
        return false;
    }
    endPrint();
    if (!notKept.isEmpty())
        LogMessage(QStringLiteral("The report was printed, but %1").arg(restOfSentence(notKept)), mb::Exclamation,
                   QStringLiteral("Printing Error"));
    return true;
}

QStringList PrintSelectionEntries() {
    QStringList out;
    for (const auto& l : printOrder())
        if (PrintWorksheet(l.item, 0, false)) out << l.name + QStringLiteral(" (") + l.item + QLatin1Char(')');
    return out;
}

QString ItemOfSelectionEntry(const QString& entry) {
    const qsizetype open = entry.indexOf(QLatin1Char('('));
    if (open < 0 || !entry.endsWith(QLatin1Char(')'))) return {};
    return entry.mid(open + 1, entry.size() - open - 2);
}

void PrintSelectedWorksheets(const QStringList& entries) {
    LongOperation busy;
    StartProcessLog(QStringLiteral("Print"));
    QSet<QString> printedGroups;
    try {
        // The worksheets are read in one read of the report, each into a file of its own, and
        // printed once all are read: another program's change waits for the reading alone.
        PrintsAfterRead later;
        PrintRead read;
        for (const QString& entry : entries) {
            const QString item = ItemOfSelectionEntry(entry);
            const QString group = PrintGroupOf(item);
            if (printedGroups.contains(group)) continue;
            // A worksheet that cannot be printed is told in the log; the others still print.
            try {
                if (PrintWorksheet(item, 0, true)) printedGroups.insert(group);
            } catch (const std::exception& e) {
                printedGroups.insert(group);
                LogMessage(QStringLiteral("Worksheet %1 could not be printed: %2").arg(item, PlainFailureText(e)),
                           mb::Critical, QStringLiteral("Printing Error: Worksheet ") + item);
            }
        }
        read.end();
        later.printAll();
    } catch (...) {
        // The log itself cannot be written: it is closed, and the failure goes to the caller.
        EndProcessLog(QStringLiteral("Print"), false);
        throw;
    }
    EndProcessLog(QStringLiteral("Print"), true);
}

}  // namespace brevane
