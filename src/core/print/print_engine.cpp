#include "core/print/print_engine.h"
#include "core/settings.h"

#include "core/cell_validation.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/files/beside_file.h"
#include "core/files/file_kinds.h"
#include "core/files/file_writing.h"
#include "core/files/write_failure.h"
#include "core/helpers.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/cp1252.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/working_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevane {

namespace {

// ---------------------------------------------------------------- open print files

struct OpenPrint {
    QString path;
    // Where the print is written until it is whole and takes its name; none for a file written
    // where it stands (OpenPrintFileInPlace). The file is closed before it goes.
    std::unique_ptr<FileLock> beside;
    std::unique_ptr<QFile> file;
    // The lines not yet handed to the file: a long print writes a million of them, each
    // handed over on its own costs more than making it.
    ByteRoom pending;
    // Where each piece of the pending bytes ends: a piece is handed to the file as a whole, the
    // pieces once they reach kPrintWriteBackBytes together.
    std::vector<qsizetype> pieceEnds;
    qint64 lines = 0;    // written so far
    qint64 written = 0;  // bytes handed to the file so far
    qint64 onTheWay = 0;  // bytes the system was asked to begin putting on the disk
    qint64 onDisk = 0;    // of those, the bytes it was waited for to have put there
    QString worksheet;   // of the last page header
    // The pages a printer is handed of the lines written so far: a page-control line ends the page
    // before it, but for one that comes first.
    qint64 pagesEnded = 0;
    bool refuseOutside = false;
    // A byte beyond plain ASCII (an accented letter) was written.
    bool beyondAscii = false;
};

std::map<int, OpenPrint>& openFiles() {
    static std::map<int, OpenPrint> files;
    return files;
}

// The open print last looked up, which a print asks for line after line; forgotten when any
// file is closed.
struct LastLookedUp {
    int number = 0;
    OpenPrint* print = nullptr;
};
LastLookedUp lastLookedUp;

OpenPrint& openPrint(int fileNumber) {
    if (lastLookedUp.print && lastLookedUp.number == fileNumber) return *lastLookedUp.print;
    auto& files = openFiles();
    const auto it = files.find(fileNumber);
    if (it == files.end()) throw PrintFileError(QStringLiteral("Print file number %1 is not open.").arg(fileNumber));
    lastLookedUp = {fileNumber, &it->second};
    return it->second;
}

// Takes an open print out of the open files, for it to be closed.
OpenPrint takeOpenPrint(std::map<int, OpenPrint>::iterator it) {
    lastLookedUp = {};
    OpenPrint p = std::move(it->second);
    openFiles().erase(it);
    return p;
}

PrintFileError notWrittenWhole(const QString& path, const QString& why) {
    // A folder gone while the print was written or its pages went out (a stick pulled) is told as
    // it is before a print, not by what the system answered the write or the rename.
    if (const QString gone = PrintFolderRefusal(path); !gone.isEmpty())
        return PrintFileError(QStringLiteral("The print file %1 could not be written: %2").arg(path, gone), gone);
    return PrintFileError(QStringLiteral("The print file %1 could not be written: %2.  %3")
                              .arg(path, why, WriteFailureStepFor(why)),
                          why);
}

PrintFileError notWritten(const OpenPrint& p, int errorNumber) {
    return notWrittenWhole(p.path, FileWriteFailureText(*p.file, errorNumber));
}

// ---------------------------------------------------------------- header texts

const QLocale& usLocale() {
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

// A date's text, as every page header shows the period: the dates of the last header are
// remembered, since a print of thousands of pages shows the same two.
QString shortDate(const QDate& d) {
    static std::pair<QDate, QString> known[2];
    static int next = 0;
    for (const auto& [date, text] : known)
        if (date == d && !text.isNull()) return text;
    QString text = d.isValid() ? usLocale().toString(d, QStringLiteral("M/d/yyyy")) : QString();
    if (!text.isNull()) {
        known[next] = {d, text};
        next = 1 - next;
    }
    return text;
}

// "Monday, December 14, 2026 at 9:30:00 AM"
QString printedAtNow() {
    const QDateTime t = now();
    return usLocale().toString(t.date(), QStringLiteral("dddd, MMMM d, yyyy")) + QStringLiteral(" at ") +
           usLocale().toString(t.time(), QStringLiteral("h:mm:ss AP"));
}

QString versionNumber() {
    static const QString number = QStringLiteral("%1.%2").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR);
    return number;
}

// The page-control line of a page in the given orientation.
QString pageControl(int orientation) {
    QString line{QChar(kFormFeed)};
    if (orientation != ws().LastOrientation) {
        line.append(QChar(static_cast<char16_t>(orientation)));
        ws().LastOrientation = orientation;
    }
    return line;
}

// What kinds of byte a print line holds. Print lines are long and hold neither a control
// character nor a byte beyond plain ASCII nearly always: sixteen bytes are looked at a time
// where the processor can.
PrintByteKinds kindsOfBytes(const char* p, qsizetype n) {
    qsizetype i = 0;
    PrintByteKinds kinds;
#if defined(__SSE2__)
    const __m128i k31 = _mm_set1_epi8(31), k127 = _mm_set1_epi8(127);
    __m128i any = _mm_setzero_si128(), high = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // A byte of 31 or less is its own minimum with 31.
        any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(b, k31), b), _mm_cmpeq_epi8(b, k127)));
        high = _mm_or_si128(high, b);
    }
    kinds.control = _mm_movemask_epi8(any) != 0;
    kinds.beyondAscii = _mm_movemask_epi8(high) != 0;
#endif
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        kinds.control |= b < 32 || b == 127;
        kinds.beyondAscii |= b >= 128;
    }
    return kinds;
}

// True for the bytes of a line that pageControl() makes: a form feed, alone or with an
// orientation.
bool isPageControlLine(const char* line, qsizetype size) {
    if (size < 1 || size > 2 || line[0] != kFormFeed) return false;
    return size == 1 || line[1] == kPortrait || line[1] == kLandscape;
}

// The custom header lines that are not Null or empty (a text of blanks counts), in order.
QStringList readCustomHeaderLines() {
    QStringList out;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT LineText FROM HeaderLines ORDER BY LineNum"))) {
        const db::Value v = r[0];
        if (!v.isNull() && !v.toString().isEmpty()) out << v.toString();
    }
    return out;
}

// The texts every page header repeats: the custom header lines and the printed-at time.
struct HeaderTexts {
    QStringList lines;
    QString printedAt;
};

// What the lines of a standard page header after its page-control line are made from, and
// those lines in the print file's bytes.
struct MadeHeader {
    QString worksheet;
    bool continued = false;
    int centre = 0;
    QString firm, form, provider, number;
    QDate from, to;
    QStringList lines;
    QString printedAt;
    // Shared with the page header that writes them: the run may let its own go meanwhile.
    std::shared_ptr<const std::vector<PrintPiece>> made;

    bool sameAs(const MadeHeader& o) const {
        // Texts a print hands every page header are most often the very same text.
        const auto same = [](const QString& a, const QString& b) {
            return a.size() == b.size() && (a.constData() == b.constData() || a == b);
        };
        return same(worksheet, o.worksheet) && continued == o.continued && centre == o.centre && same(firm, o.firm) &&
               same(form, o.form) && same(provider, o.provider) && same(number, o.number) && from == o.from &&
               to == o.to && lines == o.lines && same(printedAt, o.printedAt);
    }
};

// Those of the running print run, read at its first page header, and the page headers it made:
// a print of thousands of pages makes the lines of each worksheet's header once.
struct RunTexts {
    bool running = false;
    std::optional<HeaderTexts> texts;
    std::vector<MadeHeader> headers;
};

RunTexts& runTexts() {
    static RunTexts run;
    return run;
}

// The header texts of a page header: the run's, or read for this page when no run is on. Each
// page header lets the windows paint.
HeaderTexts headerTexts() {
    RunTexts& run = runTexts();
    HeaderTexts out;
    if (run.running && run.texts) {
        out = *run.texts;
    } else {
        out.lines = readCustomHeaderLines();
        out.printedAt = printedAtNow();
        if (run.running) run.texts = out;
    }
    YieldToWindows();
    return out;
}

QString textOf(const db::Value& v) { return v.isNull() ? QString() : v.toString(); }

// Digits with the signs, separators and brackets of a formatted amount.
bool looksLikeAmount(const db::Value& v, const QString& text) {
    if (v.isNumber()) return true;
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!QStringLiteral(" $(),.-+%").contains(c))
            return false;
    }
    return digit;
}

// ---------------------------------------------------------------- printer

class NoPrinter : public PrinterPort {
public:
    bool isAvailable() override { return false; }
    void print(const PrintJob&) override { throw PrintFailure(482, QStringLiteral("No printer is installed.")); }
};

std::shared_ptr<PrinterPort>& installedPrinter() {
    static std::shared_ptr<PrinterPort> p = std::make_shared<NoPrinter>();
    return p;
}

const QString kPrintingError = QStringLiteral("Printing Error");

}  // namespace

// ---------------------------------------------------------------- layouts

void SetLandscapeLayout() {
    auto& s = ws();
    s.PageWidthChars = 176;
    s.PageCenterColumn = 88;
    s.LinesPerPage = 71;
    s.PageOrientation = kLandscape;
}

void SetPortraitLayout() {
    auto& s = ws();
    s.PageWidthChars = 137;
    s.PageCenterColumn = 69;
    s.LinesPerPage = 92;
    s.PageOrientation = kPortrait;
}

// ---------------------------------------------------------------- print files

PrintCharacterError::PrintCharacterError(char32_t character, qint64 line, const QString& worksheet, const QString& text)
    : PrintFileError(QStringLiteral("Line %1 of the print file holds the character U+%2, which Windows-1252 cannot "
                                    "hold.")
                         .arg(line)
                         .arg(QString::number(character, 16).toUpper().rightJustified(4, QLatin1Char('0')))),
      character_(character),
      line_(line),
      worksheet_(worksheet),
      text_(text) {}

QString WriteFailureStepFor(const QString& cause) {
    for (const int error : {ENOSPC, EFBIG})
        if (cause == WriteFailureText(error)) return WriteFailureStep(error);
    return WriteFailureStep(EIO);
}

QString PrintFilePath(const QString& baseName) {
    return QDir(ws().CrfFolder).filePath(baseName + QStringLiteral(".prt"));
}

namespace {

PrintFileError refused(const QString& path, const QString& kind) {
    return PrintFileError(NotReplacedText(QStringLiteral("The print file ") + path, kind));
}

PrintFileError notMade(const QString& path, const QString& why) {
    return PrintFileError(QStringLiteral("The print file %1 could not be created: %2").arg(path, why), why);
}

int addOpenPrint(const QString& path, std::unique_ptr<FileLock> beside, int fd) {
    auto file = std::make_unique<QFile>();
    // A file written beside its name keeps its handle with its lock; one written in place is
    // the QFile's to close.
    if (!file->open(fd, QIODevice::WriteOnly,
                    beside ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle)) {
        // Nothing was written through it yet.
        if (!beside) ::close(fd);
        throw notMade(path, file->errorString());
    }
    auto& files = openFiles();
    int n = 1;
    while (files.count(n)) ++n;
    files[n].path = path;
    files[n].beside = std::move(beside);
    files[n].file = std::move(file);
    return n;
}

}  // namespace

int OpenPrintFile(const QString& path) {
    if (const QString refusal = PrintFolderRefusal(path); !refusal.isEmpty()) throw notMade(path, refusal);
    // Only a file is replaced; a name that holds a link, a pipe, a device or a folder is refused
    // before anything is made.
    if (const QString kind = NonFileKindAt(path); !kind.isEmpty()) throw refused(path, kind);
    // An earlier print this user may not write to stays as it is.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
        throw notMade(path, WriteFailureText(errno));
    QString why;
    std::unique_ptr<FileLock> beside = BesideFile::create(path, QStringLiteral("part"), &why);
    if (!beside) throw notWrittenWhole(path, why);
    const int fd = beside->descriptor();
    const int n = addOpenPrint(path, std::move(beside), fd);
    // A print file of its own begins with the orientation of its first page, whatever was
    // written into another before it.
    ws().LastOrientation = 0;
    return n;
}

QString PrintFolderRefusal(const QString& path) {
    const auto& s = ws();
    if (!s.isOpen() || !s.CrfLock) return {};
    const QString folder = folderOfPath(QFileInfo(path).absoluteFilePath());
    if (QDir::cleanPath(folder) != QDir::cleanPath(QFileInfo(s.CrfFolder).absoluteFilePath())) return {};
    if (QFileInfo(folder).isDir() && s.CrfLock->onFileSystemOf(folder)) return {};
    return QStringLiteral("the folder %1 is no longer on the disk the report was opened from")
        .arg(QDir::toNativeSeparators(folder));
}

int OpenPrintFileInPlace(const QString& path) {
    QString kind;
    QString why;
    const int fd = OpenFileForWriting(path, false, &kind, &why);
    if (fd < 0) throw kind.isEmpty() ? notMade(path, why) : refused(path, kind);
    return addOpenPrint(path, nullptr, fd);
}

void RefuseCharactersOutsideCodePage(int fileNumber) { openPrint(fileNumber).refuseOutside = true; }

namespace {

// Brings a long print's bytes to the disk with the windows painting meanwhile: the sync that
// makes the file durable before it is used (and which the windows cannot paint through) then
// finds nothing left to wait for. A failure to put the bytes on the disk is told to the first
// sync of the file that meets it and to no later one: the print fails here.
void bringToDisk(OpenPrint& p) {
    if (p.onTheWay == 0) return;
    // The file layer's sync: a print written beside its name keeps the failure, so that no later
    // sync of it takes the file to its name.
    const std::function<int()> sync = p.beside ? p.beside->syncLater() : SyncToDiskLater(p.file->handle(), p.path);
    if (const int error = RunBesideTheWindows(sync); error != 0) throw notWritten(p, error);
}

// Hands the pending lines to the file, piece after piece, beside the windows: a write can wait
// a long while for the disk (the system holds back a program that writes faster than the disk
// takes it, and waits for the file system's own journal, which other programs' syncs keep
// busy), with the windows painting meanwhile.
void writePending(OpenPrint& p) {
    if (p.pending.isEmpty()) return;
    if (p.pieceEnds.empty() || p.pieceEnds.back() != p.pending.size()) p.pieceEnds.push_back(p.pending.size());
    const qint64 size = p.pending.size();
    const int fd = p.file->handle();
    const char* const bytes = p.pending.data();
    // A print file is synced whole before it is used (before it takes its name, or with the ECR
    // pair): the print of the largest report is hundreds of megabytes, which that sync would
    // otherwise wait for all at once. The system is asked to begin writing them out as they
    // come, every so many bytes; only advice, which a system may decline. Those asked for before
    // are waited for here: a print made faster than the disk takes it would otherwise find its
    // next writes held back until the disk has caught up.
    const qint64 written = p.written, onTheWay = p.onTheWay, onDisk = p.onDisk;
    const bool askNow = written + size - onTheWay >= kPrintWriteBackBytes;
    const int error = RunBesideTheWindows([&]() -> int {
        qsizetype at = 0;
        for (const qsizetype end : p.pieceEnds) {
            for (qsizetype left = end - at; left > 0;) {
                const ssize_t n = ::write(fd, bytes + at, static_cast<size_t>(left));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return n < 0 ? errno : EIO;
                at += n;
                left -= n;
            }
        }
        // In one request: the bytes asked for the time before are waited for (those the system
        // began writing), the new ones begun. A failure to put bytes on the disk that the wait
        // reports is reported to it alone, never again to the sync that makes the file whole:
        // the print fails here. A system or file that does not take the advice only declines it.
        if (askNow &&
            ::sync_file_range(fd, onDisk, written + size - onDisk, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE) !=
                0 &&
            errno != EINVAL && errno != ESPIPE && errno != ENOSYS)
            return errno;
        return 0;
    });
    p.pending.clear();
    p.pieceEnds.clear();
    if (error != 0) throw notWritten(p, error);
    p.written += size;
    if (askNow) {
        p.onDisk = p.onTheWay;
        p.onTheWay = p.written;
    }
}

// The character of the text at the place, a character beyond the basic plane named whole, not
// by the first of its halves.
char32_t characterAt(const QString& text, qsizetype place) {
    const QChar c = text.at(place);
    const bool pair = c.isHighSurrogate() && place + 1 < text.size() && text.at(place + 1).isLowSurrogate();
    return pair ? QChar::surrogateToUcs4(c, text.at(place + 1)) : c.unicode();
}

// Makes room in the pending bytes for a line of about that many bytes.
void roomForLine(OpenPrint& p, qsizetype size) {
    // They go once a piece's last line takes them past kPrintWriteBackBytes.
    p.pending.reserve(kPrintWriteBackBytes + kPrintPieceBytes + std::max<qsizetype>(size, 510) + 2);
}

// Ends the line whose bytes stand in the pending bytes from start on, which hold those kinds
// of byte: every print line is written this way, whatever it was made from.
void endLine(OpenPrint& p, qsizetype start, PrintByteKinds kinds) {
    ++p.lines;
    // A line carries no control character but the page-control line's own: one that came with
    // a field's text (a tab, a line break, a form feed) would break the print's lines and
    // pages, and prints as a blank. Each character is one byte here, so the bytes are looked at.
    char* const bytes = p.pending.data() + start;
    const qsizetype length = p.pending.size() - start;
    if (kinds.control && !isPageControlLine(bytes, length))
        for (qsizetype i = 0; i < length; ++i)
            if (static_cast<unsigned char>(bytes[i]) < 32 || bytes[i] == 127) bytes[i] = ' ';
    // Only a page-control line begins with a form feed now.
    if (length > 0 && bytes[0] == kFormFeed && p.lines > 1) ++p.pagesEnded;
    p.beyondAscii |= kinds.beyondAscii;
    p.pending.append("\r\n", 2);
    // A piece ends with the first line that reaches its size.
    const qsizetype pieceStart = p.pieceEnds.empty() ? 0 : p.pieceEnds.back();
    if (p.pending.size() - pieceStart >= kPrintPieceBytes) {
        p.pieceEnds.push_back(p.pending.size());
        if (p.pending.size() >= kPrintWriteBackBytes) writePending(p);
    }
}

// Refuses the line that is to be the file's next, when the file refuses the character at the
// place of its text.
void refuseOutside(const OpenPrint& p, const QString& text, qsizetype place) {
    throw PrintCharacterError(characterAt(text, place), p.lines + 1, p.worksheet, text);
}

}  // namespace

void PrintLine(int fileNumber, const QString& text) {
    OpenPrint& p = openPrint(fileNumber);
    roomForLine(p, text.size());
    const qsizetype start = p.pending.size();
    const qsizetype outside = writeCp1252(p.pending.grow(text.size()), text);
    if (outside >= 0 && p.refuseOutside) {
        p.pending.truncate(start);
        refuseOutside(p, text, outside);
    }
    endLine(p, start, kindsOfBytes(p.pending.data() + start, p.pending.size() - start));
}

void PrintLine(int fileNumber, const PrintPiece& line) {
    OpenPrint& p = openPrint(fileNumber);
    if (line.outside() >= 0 && p.refuseOutside) refuseOutside(p, line.outsideText(), line.outside());
    roomForLine(p, line.size());
    const qsizetype start = p.pending.size();
    p.pending.append(line.data(), line.size());
    endLine(p, start, line.kinds());
}

void PrintLine(int fileNumber, const PrintBytesLine& line) {
    OpenPrint& p = openPrint(fileNumber);
    // A line composed in the file's own bytes stands where it is written.
    const bool inPlace = line.room() == &p.pending;
    const char* bytes = line.data();
    const qsizetype size = line.size();
    if (const qsizetype at = line.outsidePlace(); at >= 0 && p.refuseOutside) {
        // The line as text, the piece that holds the character as it was given.
        const PrintPiece& piece = line.outsidePiece();
        const qsizetype after = at + piece.size();
        const QString text =
            fromCp1252(bytes, at) + piece.outsideText() + fromCp1252(bytes + after, size - after);
        if (inPlace) p.pending.truncate(line.start());
        refuseOutside(p, text, at + piece.outside());
    }
    if (inPlace) {
        endLine(p, line.start(), line.kinds());
        return;
    }
    roomForLine(p, size);
    const qsizetype start = p.pending.size();
    p.pending.append(bytes, size);
    endLine(p, start, line.kinds());
}

PrintBytesLine::PrintBytesLine(int fileNumber) { bytes_.room = &openPrint(fileNumber).pending; }

PrintPiece::PrintPiece(const QString& text) {
    outside_ = appendCp1252(bytes_, text);
    kinds_ = kindsOfBytes(bytes_.constData(), bytes_.size());
    if (outside_ >= 0) outsideText_ = text;
}

namespace {

// Writes the last lines of an open print taken out of the open files and closes it, whole and on
// the disk: a print written beside its name stays there, its file still held, for giveName.
std::unique_ptr<FileLock> finishWriting(OpenPrint p) {
    // Whatever stops it here, a print written beside its name is removed when p goes.
    writePending(p);
    if (!p.file->flush()) {
        const int error = errno;
        throw notWritten(p, error);
    }
    bringToDisk(p);
    // Its bytes were handed over and flushed: a print written beside its name is synced through
    // its lock's own handle before it takes the name, and one written in place takes none.
    p.file->close();
    return std::move(p.beside);
}

// Gives a print written whole beside its name that name; what stands there now is replaced only
// when it is a file, whose permissions the print keeps. Should it fail, the print goes with file.
void giveName(const QString& path, FileLock& file) {
    if (const QString kind = NonFileKindAt(path); !kind.isEmpty()) throw refused(path, kind);
    struct stat earlier {};
    const bool replaces = ::stat(QFile::encodeName(path).constData(), &earlier) == 0;
    file.setMode(replaces ? earlier.st_mode & 07777 : FileLock::newFileMode());
    // The system frees an earlier print of hundreds of megabytes as the last name or handle of it
    // goes, which takes a while: a handle keeps it past the rename, and is let go beside the
    // windows.
    const int replaced =
        replaces ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    QString why;
    const bool named = file.renameOver(path, &why);
    // A handle that only read: nothing rests on its close.
    if (replaced >= 0) RunBesideTheWindows([replaced] { return ::close(replaced); });
    if (!named) throw notWrittenWhole(path, why);
    // The print stands whole under its name, which a power cut may yet take from it.
    if (const int error = file.nameNotMadeSure(); error != 0)
        throw PrintFileError(QStringLiteral("The name of the print file %1 could not be made sure of on the disk: "
                                            "%2.  %3")
                                 .arg(path, WriteFailureText(error), WriteFailureStep(error)),
                             WriteFailureText(error));
}

// The pages a printer is handed of an open print's lines.
qint64 pagesOf(const OpenPrint& p) { return p.lines > 0 ? p.pagesEnded + 1 : 0; }

}  // namespace

void ClosePrintFile(int fileNumber) {
    auto& files = openFiles();
    const auto it = files.find(fileNumber);
    if (it == files.end()) return;
    const QString path = it->second.path;
    if (const std::unique_ptr<FileLock> beside = finishWriting(takeOpenPrint(it))) giveName(path, *beside);
}

void DiscardPrintFile(int fileNumber) noexcept {
    ws().LastOrientation = 0;
    auto& files = openFiles();
    const auto it = files.find(fileNumber);
    if (it == files.end()) return;
    OpenPrint p = takeOpenPrint(it);
    // What the file still buffers goes or not: nobody prints it, and a print written beside its
    // name goes with it.
    p.file->close();
    // What cannot be removed stays named by its journal, for the next look at the folder.
    if (p.beside) p.beside->removeIfOurs();
}

PrintFileMade MakePrintFile(const QString& path, const std::function<void(int file)>& body) {
    const int f = OpenPrintFile(path);
    try {
        body(f);
        openPrint(f);  // the body left it open, as it must
        OpenPrint p = takeOpenPrint(openFiles().find(f));
        const qint64 pages = pagesOf(p);
        return PrintFileMade(path, finishWriting(std::move(p)), pages);
    } catch (...) {
        DiscardPrintFile(f);
        throw;
    }
}

PrintFileMade::PrintFileMade() = default;

PrintFileMade::PrintFileMade(QString path, std::unique_ptr<FileLock> file, qint64 pages)
    : path_(std::move(path)), file_(std::move(file)), pages_(pages) {}

PrintFileMade::~PrintFileMade() = default;

PrintFileMade::PrintFileMade(PrintFileMade&&) noexcept = default;

PrintFileMade& PrintFileMade::operator=(PrintFileMade&&) noexcept = default;

QString PrintFileMade::writtenAt() const { return file_ ? file_->path() : path_; }

void PrintFileMade::name() {
    if (!file_) return;
    // Should the name not be taken, nothing of the print stays.
    const std::unique_ptr<FileLock> file = std::move(file_);
    giveName(path_, *file);
}

bool PrintFileIsOpen(int fileNumber) { return openFiles().count(fileNumber) > 0; }

bool PrintFileHoldsOnlyAscii(int fileNumber) { return !openPrint(fileNumber).beyondAscii; }

TabLine& TabLine::at(int column, const QString& text) {
    PlaceAtColumn(line_, column, text);
    return *this;
}

TabLine& TabLine::add(const QString& text) {
    line_.append(text);
    return *this;
}

// ---------------------------------------------------------------- page headers

PrintRun::PrintRun() : outermost_(!runTexts().running) { runTexts().running = true; }

PrintRun::~PrintRun() {
    if (outermost_) runTexts() = {};
}

namespace {

// The text as one line centred on the column; an empty text is an empty line.
QString centeredText(const QString& text, int column) {
    if (text.isEmpty()) return {};
    const int start = column - static_cast<int>(RoundHalfAway((static_cast<double>(text.size()) - 0.5) / 2.0, 0));
    return TabLine().at(std::max(start, 1), text).text();
}

// The lines of the standard page header after its page-control line, made from what the header
// holds, or given again as the run made them; the caller holds them while it writes them.
std::shared_ptr<const std::vector<PrintPiece>> pageHeaderLines(MadeHeader header) {
    RunTexts& run = runTexts();
    for (const MadeHeader& made : run.headers)
        if (made.sameAs(header)) return made.made;
    const int centre = header.centre;
    auto lines = std::make_shared<std::vector<PrintPiece>>();
    const auto add = [&](const QString& text) { lines->emplace_back(centeredText(text, centre)); };
    add(header.firm + QStringLiteral(" Brevane 2088 System [Version: ") + versionNumber() + QStringLiteral("]"));
    add(QStringLiteral("In lieu of Form CMS ") + header.form + QStringLiteral("-92") +
        (header.continued ? QStringLiteral(", continued") : QString()));
    add({});
    add(header.provider.toUpper());
    add(QStringLiteral("Provider number: ") + header.number);
    add(QStringLiteral("Period from  ") + shortDate(header.from) + QStringLiteral("  to  ") + shortDate(header.to));
    for (const QString& line : header.lines) add(line);
    add({});
    add(QStringLiteral("Worksheet ") + header.worksheet + QString(8, QLatin1Char(' ')) + header.printedAt);
    add({});
    header.made = std::move(lines);
    // Outside a run, and for as many headers as a print could differ by, the one made last.
    if (!run.running || run.headers.size() >= 64) run.headers.clear();
    run.headers.push_back(std::move(header));
    return run.headers.back().made;
}

}  // namespace

void PrintCentered(int fileNumber, const QString& text, int column) {
    PrintLine(fileNumber, centeredText(text, column == 0 ? ws().PageCenterColumn : column));
}

void PrintPageHeader(int fileNumber, const QString& worksheetName, int& pageCounter, int& lineCounter) {
    auto& s = ws();
    openPrint(fileNumber).worksheet = worksheetName;
    ++pageCounter;
    PrintLine(fileNumber, pageControl(s.PageOrientation));
    const HeaderTexts texts = headerTexts();
    const std::shared_ptr<const std::vector<PrintPiece>> lines =
        pageHeaderLines({worksheetName, pageCounter > 1, s.PageCenterColumn, s.PrintTitleFirm, s.FormNumber,
                         s.ProviderName, s.ProviderNumber, s.FiscalYearStart, s.FiscalYearEnd, texts.lines,
                         texts.printedAt, {}});
    for (const PrintPiece& line : *lines) PrintLine(fileNumber, line);
    lineCounter = static_cast<int>(lines->size()) + 1;
}

void PrintPageHeaderSp4(int fileNumber, int& lineCounter, const QString& worksheetName, const QString& continuation,
                        int& pageLength, const QString& numberLabel) {
    constexpr int kCentre = 56;
    auto& s = ws();
    openPrint(fileNumber).worksheet = worksheetName;
    lineCounter = 0;
    PrintLine(fileNumber, pageControl(kLandscape));
    pageLength = 55;
    lineCounter = 1;
    PrintCentered(fileNumber, s.PrintTitleFirm + QStringLiteral(" Brevane ") + s.FormNumber +
                                  QStringLiteral(" System Version  ") + versionNumber(), kCentre);
    PrintCentered(fileNumber, QStringLiteral("In lieu of Form CMS-") + s.FormNumber + QStringLiteral("-92") + continuation,
                  kCentre);
    PrintLine(fileNumber);
    PrintCentered(fileNumber, s.ProviderName.toUpper(), kCentre);
    PrintCentered(fileNumber, numberLabel + QStringLiteral(" number: ") + s.ProviderNumber, kCentre);
    PrintCentered(fileNumber, QStringLiteral("Period from ") + shortDate(s.FiscalYearStart) + QStringLiteral(" to ") +
                                  shortDate(s.FiscalYearEnd), kCentre);
    lineCounter += 7;
    const HeaderTexts texts = headerTexts();
    for (const QString& line : texts.lines) {
        PrintCentered(fileNumber, line, kCentre);
        ++lineCounter;
    }
    PrintLine(fileNumber);
    PrintLine(fileNumber, TabLine().at(27, QStringLiteral("Worksheet ") + worksheetName).at(54, texts.printedAt).text());
    PrintLine(fileNumber);
    lineCounter += 3;
}

// ---------------------------------------------------------------- field formatters

QString LeftAlignText(const db::Value& value, int width) {
    if (width <= 0) return {};
    const QString t = textOf(value);
    return (t + QString(width, QLatin1Char(' '))).left(width);
}

QString RightAlignText(const db::Value& value, int width) {
    if (width <= 0) return {};
    const QString t = textOf(value);
    if (t.size() > width && looksLikeAmount(value, t)) return QString(width, QLatin1Char('*'));
    return (QString(width, QLatin1Char(' ')) + t).right(width);
}

QString CenterText(const db::Value& value, int width) {
    if (width <= 0) return {};
    const QString t = textOf(value);
    const int len = static_cast<int>(t.size());
    if (len > width) return t.mid((len - width) / 2, width);
    const int lead = (width - len + 1) / 2;
    return QString(lead, QLatin1Char(' ')) + t;
}

QString FormatPrintNumber(const db::Value& value, const QString& format) {
    const auto n = value.asNumber();
    return n ? FormatGridNumber(*n, format) : QString();
}

QString FormatLineNumber(const db::Value& value, int width) {
    if (value.isNull()) return QString(std::max(width, 0), QLatin1Char(' '));
    if (const auto n = value.asNumber()) return RightAlignText(db::Value(LinePrintText(lineKey(*n))), width);
    QString t = value.toString();
    if (t.endsWith(QLatin1String("00"))) t = t.left(t.size() - 3) + QStringLiteral("   ");
    return RightAlignText(db::Value(t), width);
}

// ---------------------------------------------------------------- the printer

std::shared_ptr<PrinterPort> setPrinter(std::shared_ptr<PrinterPort> p) {
    auto previous = installedPrinter();
    installedPrinter() = p ? std::move(p) : std::make_shared<NoPrinter>();
    return previous;
}

PrinterPort& printer() { return *installedPrinter(); }

namespace {

// Cuts bytes of a print file into lines as they come, each handed on as its bytes: a line
// ends at CR, LF or CR LF (a pair split between two pieces included); what follows the last
// line end is a line of its own.
class LineSplitter {
public:
    template <class F>
    void feed(const char* data, qsizetype size, F&& line) {
        qsizetype i = 0;
        if (skipLf_ && size > 0) {
            skipLf_ = false;
            if (data[0] == '\n') i = 1;
        }
        while (i < size) {
            const qsizetype end = lineEnd(data, i, size);
            if (end == size) {
                current_.append(data + i, end - i);
                return;
            }
            if (current_.isEmpty()) {
                line(data + i, end - i);
            } else {
                current_.append(data + i, end - i);
                line(current_.constData(), current_.size());
                current_.clear();
            }
            i = end + 1;
            if (data[end] == '\r') {
                if (i == size)
                    skipLf_ = true;
                else if (data[i] == '\n')
                    ++i;
            }
        }
    }
    template <class F>
    void finish(F&& line) {
        if (!current_.isEmpty()) line(current_.constData(), current_.size());
        current_.clear();
    }

private:
    // The place of the first CR or LF from i on; size when there is none. The bytes are looked
    // at once, sixteen at a time where the processor can.
    static qsizetype lineEnd(const char* data, qsizetype i, qsizetype size) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
        for (; i + 16 <= size; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
            if (ends != 0) return i + std::countr_zero(static_cast<unsigned>(ends));
        }
#endif
        for (; i < size; ++i)
            if (data[i] == '\r' || data[i] == '\n') return i;
        return size;
    }

    QByteArray current_;
    bool skipLf_ = false;
};

// Gathers print-file lines into pages as they come, handing each finished page on. The
// control characters are single bytes in the file's code page, so a line is looked at as its
// bytes and only what it prints is put in text.
class Paginator {
public:
    explicit Paginator(int orientation) { page_.orientation = orientation == kLandscape ? kLandscape : kPortrait; }

    // A line of text.
    template <class F>
    void add(QString line, F&& done) {
        while (line.startsWith(QChar(kFormFeed))) {
            newPage(done);
            if (line.size() > 1 && line[1].unicode() == kPortrait) {
                page_.orientation = kPortrait;
                line.remove(0, 2);
            } else if (line.size() > 1 && line[1].unicode() == kLandscape) {
                page_.orientation = kLandscape;
                line.remove(0, 2);
            } else {
                line.remove(0, 1);
            }
        }
        if (used_ < page_.lines.size())
            page_.lines[used_] = std::move(line);
        else
            page_.lines << std::move(line);
        ++used_;
        printed_ = true;
    }
    // A line as the bytes of the file.
    template <class F>
    void add(const char* data, qsizetype size, F&& done) {
        while (size > 0 && data[0] == static_cast<char>(kFormFeed)) {
            newPage(done);
            if (size > 1 && data[1] == kPortrait) {
                page_.orientation = kPortrait;
                data += 2;
                size -= 2;
            } else if (size > 1 && data[1] == kLandscape) {
                page_.orientation = kLandscape;
                data += 2;
                size -= 2;
            } else {
                data += 1;
                size -= 1;
            }
        }
        if (used_ < page_.lines.size())
            fromCp1252Into(page_.lines[used_], data, size);
        else
            page_.lines << fromCp1252(data, size);
        ++used_;
        printed_ = true;
    }
    template <class F>
    void finish(F&& done) {
        page_.lines.resize(used_);
        if (printed_) done(std::move(page_));
        printed_ = false;
    }
    // The lines of a page already printed, whose room a next page may use again (a few such
    // pages are kept: a piece of the file makes several pages at once).
    void recycle(QStringList lines) {
        if (!lines.isEmpty() && spare_.size() < 16) spare_.push_back(std::move(lines));
    }

private:
    // A form feed: the page so far is done, except before anything is printed.
    template <class F>
    void newPage(F&& done) {
        if (!printed_) return;
        const int o = page_.orientation;
        page_.lines.resize(used_);
        done(std::move(page_));
        page_ = PrintedPage{o, {}};
        if (!spare_.empty()) {
            page_.lines = std::move(spare_.back());
            spare_.pop_back();
        }
        used_ = 0;
    }

    PrintedPage page_;
    qsizetype used_ = 0;  // lines of page_ in use; those after them are room kept
    std::vector<QStringList> spare_;
    bool printed_ = false;
};

}  // namespace

bool JobPages::next(PrintedPage& page) {
    if (next_ >= job_.pages.size()) return false;
    page = job_.pages[next_++];
    return true;
}

void PrinterPort::printPages(const PrintJob& job, PageSource& pages) {
    PrintJob whole;
    whole.documentName = job.documentName;
    whole.highQuality = job.highQuality;
    PrintedPage page;
    while (pages.next(page)) whole.pages.push_back(std::move(page));
    if (!whole.pages.empty()) print(whole);
}

QString PrinterPort::writtenFile() const { return {}; }

QString PrintedToText(const QString& file) {
    return QStringLiteral(" Printed to the file ") + QDir::toNativeSeparators(file);
}

QStringList ReadPrintFileLines(const QByteArray& bytes) {
    QStringList lines;
    LineSplitter split;
    const auto add = [&](const char* data, qsizetype size) { lines << fromCp1252(data, size); };
    split.feed(bytes.constData(), bytes.size(), add);
    split.finish(add);
    return lines;
}

std::vector<PrintedPage> PaginatePrintFile(const QStringList& lines, int orientation) {
    std::vector<PrintedPage> pages;
    Paginator paginate(orientation);
    const auto done = [&](PrintedPage page) { pages.push_back(std::move(page)); };
    for (const QString& line : lines) paginate.add(line, done);
    paginate.finish(done);
    return pages;
}

struct PrintFilePages::Reader {
    Reader(const QString& path, int orientation) : file(path), paginate(orientation) {
        opened = file.open(QIODevice::ReadOnly);
    }
    QFile file;
    bool opened = false;
    bool atEnd = false;
    LineSplitter split;
    Paginator paginate;
    std::deque<PrintedPage> ready;
    PacedYield paint;
};

PrintFilePages::PrintFilePages(const QString& path, int orientation)
    : reader_(std::make_unique<Reader>(path, orientation)) {}

PrintFilePages::~PrintFilePages() = default;

bool PrintFilePages::isOpen() const { return reader_->opened; }

QString PrintFilePages::errorString() const { return reader_->file.errorString(); }

bool PrintFilePages::next(PrintedPage& page) {
    Reader& r = *reader_;
    if (!r.opened) return false;
    // The caller's page from the call before is done with: its lines make room for the next.
    r.paginate.recycle(std::move(page.lines));
    page.lines = {};
    const auto done = [&](PrintedPage p) { r.ready.push_back(std::move(p)); };
    const auto line = [&](const char* data, qsizetype size) { r.paginate.add(data, size, done); };
    // A piece at a time until a page is whole: a few pages at most are held.
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    // A printer that takes pages faster than the windows paint (a PDF file of the largest
    // report) is fed for a moment at most without a paint.
    r.paint();
    while (r.ready.empty() && !r.atEnd) {
        const qint64 n = r.file.read(piece.data(), kPiece);
        if (n < 0)
            throw PrintFailure(482, QStringLiteral("The print file %1 could not be read: %2")
                                        .arg(r.file.fileName(), r.file.errorString()));
        if (n == 0) {
            r.atEnd = true;
            r.split.finish(line);
            r.paginate.finish(done);
        } else {
            r.split.feed(piece.constData(), n, line);
        }
    }
    if (r.ready.empty()) return false;
    page = std::move(r.ready.front());
    r.ready.pop_front();
    return true;
}

namespace {

// The pages of a source as the printer takes them, told as they go: the first at once, then once a
// quarter of a second has passed since the last told, and the last as the source ends, so that a
// print of tens of thousands of pages spends nothing worth the name on telling them.
class PagesTold : public PageSource {
public:
    PagesTold(PageSource& pages, const PageProgress& progress) : pages_(pages), progress_(progress) {}
    bool next(PrintedPage& page) override {
        if (!pages_.next(page)) {
            if (told_ != handed_) tell();
            return false;
        }
        ++handed_;
        if (handed_ == 1 || std::chrono::steady_clock::now() - last_ >= std::chrono::milliseconds(250)) tell();
        return true;
    }

private:
    void tell() {
        told_ = handed_;
        last_ = std::chrono::steady_clock::now();
        if (progress_.tell) progress_.tell(handed_, std::max(progress_.pages, handed_));
    }

    PageSource& pages_;
    const PageProgress& progress_;
    qint64 handed_ = 0, told_ = 0;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

namespace {

// Prints the print file path, read from where it stands now. callerTells: a file that cannot be
// read, and a failure of the printer, are thrown (PrintFailure) for the caller to tell, not logged.
int printFileAt(const QString& path, const QString& readFrom, int& orientation, QString* writtenTo,
                const PageProgress& progress, bool callerTells) {
    auto& s = ws();
    if (writtenTo) writtenTo->clear();
    // However the print ends, the next print file begins without an orientation carried over
    // from this one: its first page-control line then says its own orientation.
    struct ForgetOrientation {
        ~ForgetOrientation() { ws().LastOrientation = 0; }
    } forget;
    if (s.DebugMode &&
        services().ui->messageBox(QStringLiteral("Print ") + path + QStringLiteral("?"), mb::YesNo + mb::DefaultButton2,
                                  QStringLiteral("Brevane 2088")) != mb::Yes)
        return 0;

    PrinterPort& p = printer();
    if (!p.isAvailable()) {
        // The remedy comes before the file name, which can be long: a message log shows the
        // start of a message.
        LogMessage(QStringLiteral("No printer is available; to print to a PDF file, choose \"Print to File (PDF)\" in "
                                  "Report File > Printer Setup.  The print file %1 was not printed.")
                       .arg(path),
                   mb::Critical, kPrintingError);
        return 1;
    }
    if (orientation != kPortrait && orientation != kLandscape) orientation = s.PageOrientation;

    // The file is read and printed a few pages at a time, never held whole.
    PrintFilePages pages(readFrom, orientation);
    if (!pages.isOpen()) {
        // A folder gone since the file was written (a stick pulled) is told as it is before a print.
        const QString gone = PrintFolderRefusal(path);
        const QString why = gone.isEmpty() ? pages.errorString() : gone;
        if (callerTells)
            throw PrintFailure(2, QStringLiteral("The print file %1 could not be opened for reading (%2).").arg(path, why));
        LogMessage(QStringLiteral("The print file %1 could not be opened for reading (%2), so it was not printed.")
                       .arg(path, why),
                   mb::Critical, kPrintingError);
        return 2;
    }

    int result = 0;
    auto report = [&](int number, const QString& description) {
        if (callerTells) throw PrintFailure(number, description);
        result = number;
        LogMessage(QStringLiteral("The following error occurred during print of document:") + QChar(10) + QChar(13) +
                       QChar(13) + description,
                   mb::Critical, kPrintingError);
    };
    try {
        PrintJob job;
        job.documentName = path;
        job.highQuality = HighQualityPrinting();
        PagesTold told(pages, progress);
        p.printPages(job, told);
        if (const QString file = p.writtenFile(); !file.isEmpty()) {
            if (writtenTo) *writtenTo = file;
            ShowProgress(PrintedToText(file));
        }
    } catch (const PrintFailure& e) {
        report(e.number() > 2 ? e.number() : 482, e.description());
    } catch (const std::exception& e) {
        report(482, QString::fromLocal8Bit(e.what()));
    }
    return result;
}

}  // namespace

int PrintFile(const QString& path, int& orientation, QString* writtenTo, const PageProgress& progress) {
    return printFileAt(path, path, orientation, writtenTo, progress, false);
}

int PrintFile(const PrintFileMade& made, int& orientation, QString* writtenTo, const PageProgress& progress) {
    return printFileAt(made.path(), made.writtenAt(), orientation, writtenTo, progress, false);
}

int PrintFileTellingCaller(const PrintFileMade& made, int& orientation, QString* writtenTo,
                           const PageProgress& progress) {
    return printFileAt(made.path(), made.writtenAt(), orientation, writtenTo, progress, true);
}

}  // namespace brevane
