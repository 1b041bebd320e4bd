#pragma once

#include <QString>

namespace brevane {

// The names of the two submitted files, from the open report's identity.
struct EcrNames {
    QString stem;      // "CM" and the six digits of the provider number: "CM123456"
    QString yearText;  // the last two digits of the fiscal year's end: "05"
    QString proposal() const { return stem + QLatin1Char('.') + yearText + QLatin1Char('A'); }
    // The save dialog's filter: "ECR files (CM123456.05*)".
    QString filter() const;
    // A government name: 12 characters, the stem, ".", the year text and a letter A to Z (case ignored).
    bool isGovernmentName(const QString& fileName) const;
};

// The names of the open report; empty stem when its provider number is not of the form NN-NNNN.
EcrNames EcrNamesOfReport();

// The print-image file's name for an ECR file's name: "PI" in place of its first two
// characters ("PI" before the whole name when its first "." stands at place 1 or 2).
QString PrintImageName(const QString& ecrFileName);

// The print-image file's full path: the ECR file's folder and PrintImageName.
QString PrintImagePath(const QString& ecrPath);

// Why an ECR file may not be written at a path (the print-image file would take its place,
// either file would be the open report file, it has a report file's or a print file's name,
// either path is longer than the seal takes, or a folder stands under either name), empty when
// it may.
QString EcrPathRefusal(const QString& ecrPath, const QString& crfPath);

}  // namespace brevane
