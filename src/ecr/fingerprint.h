#pragma once

#include <QString>

#include <memory>

namespace brevane {

// The longest path the agency's finger-print routine takes, in bytes: it kept the path in a text
// area of 250 single-byte characters, its end marked by a zero character.
constexpr int kSealLongestPath = 249;

// Seals a closed ECR or print-image file and gives back its encryption text: the agency's
// finger-print routine's contract. Status 0 is success; the text is kept whatever the status.
class FingerPrinter {
public:
    enum Mode { EcrFile = 0, PrintImageFile = 1 };
    struct Seal {
        int status = 0;
        QString text;  // 76 printable characters
        // Why the line of the seal's log was not written, for the preparer; empty when it was, or
        // when there was none to write. The seal does not depend on it.
        QString logFailure;
        // Status 3: the system's error number of the write of the seal that failed, where the
        // routine tells it (a disk that refused it); 0 where it does not.
        int writeError = 0;
    };
    virtual ~FingerPrinter() = default;
    // path: the file to seal, which is written beside its final name under a hidden one until it
    // is whole and sealed; finalPath: the name it is filed under, which is what the seal knows
    // the file by: the routine's limit on a path applies to it, and the seal's log names it.
    // log: the seal's log of the report file (SealLogPath) when its switch is on (SealLogSwitch),
    // empty when it is off. The seal runs beside the windows: it is given all it needs, and reads
    // nothing of the program's.
    virtual Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) = 0;
};

// The seal's log: "hcfafp.log" in the report file's folder.
QString SealLogPath(const QString& reportPath);
// Something stands under the seal log's name (a link that leads nowhere, a pipe, ... too): the
// preparer asks for the log, and is told when its line cannot be written there.
bool SealLogSwitch(const QString& reportPath);

// The agency's finger-print library does not exist for this platform. This stand-in seals a
// file deterministically: the text is the SHA-256 digest of the file's bytes (before the
// seal) in 64 upper-case hexadecimal digits, the mode digit and the byte count in 11 digits.
// It ends the file with three type 4 records numbered 1, 1.01 and 1.02 that carry the text
// in pieces of 30, 30 and 16 characters. Given a log, it adds a line to it when that is a file
// (OpenFileForWriting: no link followed, no wait on a pipe), with the time of the system's clock
// (as the agency's routine would, which knows no other), and otherwise says why in logFailure.
// Status 1: the file cannot be read; 2: its final path is longer than the routine takes
// (kSealLongestPath); 3: the seal cannot be written.
class StandInFingerPrinter : public FingerPrinter {
public:
    Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override;
};

// The three type 4 records that carry an encryption text, each ended by CR LF.
QByteArray SealRecords(const QString& text);

// The finger printer the program seals with; tests install their own.
std::shared_ptr<FingerPrinter>& fingerPrinter();

}  // namespace brevane
