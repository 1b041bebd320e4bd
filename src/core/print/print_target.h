#pragma once

#include <QString>

namespace brevane {

// The print file a print routine writes into: its own file (opened here, replacing an
// earlier one) when the caller passed a file number below 1, otherwise the caller's open
// file, which is left open. An own file that a failure leaves half written is closed.
class PrintTarget {
public:
    PrintTarget(int fileNumber, const QString& baseName);
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    int number() const { return number_; }
    bool ownFile() const { return own_; }
    // Closes an own file and hands it to the printer in the orientation (0: the layout's).
    // Returns true when the file was the routine's own.
    bool finish(int orientation);

private:
    bool own_;
    int number_;
    QString path_;
    bool finished_ = false;
};

}  // namespace brevane
