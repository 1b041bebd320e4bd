#pragma once

#include "core/db/database.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace brevane {

// The code under which the agency knows the maker of this software, and the date the record
// layout took effect (1 October 2012), both written in type 1 record 1.
inline constexpr const char* kEcrVendorCode = "K47";
inline constexpr const char* kEcrLayoutDate = "2012275";

// The ECR file could not take a record; reason says why ("the disk is full").
class EcrWriteError : public std::runtime_error {
public:
    explicit EcrWriteError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Writes the records of one ECR file: each a line of plain ASCII ended by CR LF. Holds what
// the record writers share for one build: the open file and the creation minute.
class EcrWriter {
public:
    EcrWriter(QIODevice& out, QDateTime creationTime);

    // Shows a text in the status line at once (empty hides it); lets the window system run.
    std::function<void(const QString&)> showStatus;
    std::function<void()> yield;

    const QDateTime& creationTime() const { return creation_; }

    // Writes one record. A character that plain ASCII cannot carry, even without its accent,
    // stops the build with an EcrTextError that names where it stands, as does an amount
    // that field() found too wide for its field or no finite number. A file that cannot take the
    // record throws EcrWriteError.
    void write(const QString& record, const QString& where);

    // The field of a value in the record being built, as EcrField makes it. A number wider than
    // its field (an amount, a code, a count) is not cut, nor is infinity written as "inf": the
    // record it goes into stops the build. Every field of a record the writers build from the
    // report goes through here.
    QString field(const db::Value& value, const char* code, QChar pad = QLatin1Char(' '), bool blankWhenZero = false);

    // A type 3 record: worksheet id, line and subscript, column and column subscript (already
    // formatted, three and two characters), and the value's field.
    void cell(const QString& id, std::int64_t lineHundredths, const QString& column, const QString& columnSubscript,
              const QString& value, const QString& where);
    // The same with a plain column number and a blank column subscript.
    void cell(const QString& id, std::int64_t lineHundredths, int column, const QString& value, const QString& where);

    void status(const QString& text) {
        if (showStatus) showStatus(text);
    }
    void pause() {
        if (yield) yield();
    }

private:
    QIODevice& out_;
    QDateTime creation_;
    QString tooWide_;  // an amount field() could not fit, and its width
    int tooWideWidth_ = 0;
    QString notFinite_;  // an amount field() found to be no finite number, as stored
};

// A writer of one worksheet's data records: (writer, item code, worksheet id).
using EcrWorksheetWriter = std::function<void(EcrWriter&, const QString& item, const QString& id)>;

struct EcrWorksheetEntry {
    const char* item;
    const char* id;
    EcrWorksheetWriter writer;
};

// The worksheets that have data records, by item code. A worksheet joins by one entry here.
const std::vector<EcrWorksheetEntry>& EcrWorksheetTable();
// The entry of an item code, case ignored; null when the item writes no records.
const EcrWorksheetEntry* FindEcrWorksheet(const QString& item);

// The two type 1 records, from the working state's identity and the creation minute.
void WriteEcrType1Records(EcrWriter& w);
// The type 2 records: the cost centers the ECR carries and their B-1 column labels.
void WriteEcrType2Records(EcrWriter& w);
// The type 3 records of every live worksheet, in item-code order. A worksheet whose table is
// missing is logged and passed over.
void WriteEcrType3Records(EcrWriter& w);
// The type 3 records of one item; nothing for an item without an entry.
void WriteEcrWorksheetRecords(EcrWriter& w, const QString& item);
// The B-1 line-0 "X" records of the columns whose statistic is accumulated cost.
void WriteB1AccumCostRecords(EcrWriter& w, const QString& id);

}  // namespace brevane
