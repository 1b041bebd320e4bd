#pragma once

#include "core/db/value.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brevane {

class FileLock;

// ---------------------------------------------------------------- layouts
// The two page layouts; each sets PageWidthChars, PageCenterColumn, LinesPerPage and
// PageOrientation of the working state.
void SetLandscapeLayout();  // 176 columns, centre 88, 71 lines, orientation 2
void SetPortraitLayout();   // 137 columns, centre 69, 92 lines, orientation 1

// Page-control characters of a print file.
constexpr char16_t kFormFeed = 12;
constexpr int kPortrait = 1;
constexpr int kLandscape = 2;

// ---------------------------------------------------------------- print files
// A print file that could not be created, written or closed.
class PrintFileError : public std::runtime_error {
public:
    explicit PrintFileError(const QString& message, const QString& reason = {})
        : std::runtime_error(message.toStdString()), message_(message), reason_(reason) {}
    const QString& message() const { return message_; }
    // Why, without the file's name ("the disk is full"); empty when the message says it all.
    const QString& reason() const { return reason_; }

private:
    QString message_;
    QString reason_;
};

// What the preparer does about a file of the program's own that could not be written for that
// cause, given in WriteFailureText's words (as the file layer answers why): WriteFailureStep of
// the failure those words name, the disk made sure of for any other.
QString WriteFailureStepFor(const QString& cause);

// A print line, in a file that refuses them, holds a character Windows-1252 cannot hold.
class PrintCharacterError : public PrintFileError {
public:
    PrintCharacterError(char32_t character, qint64 line, const QString& worksheet, const QString& text);
    char32_t character() const { return character_; }
    // The line of the file, counted from 1, and its text.
    qint64 line() const { return line_; }
    const QString& text() const { return text_; }
    // The worksheet of the page the line stands on; empty before the first page header.
    const QString& worksheet() const { return worksheet_; }

private:
    char32_t character_;
    qint64 line_;
    QString worksheet_;
    QString text_;
};

// The path of a worksheet's print file: the report file's folder, the name and ".prt".
QString PrintFilePath(const QString& baseName);

// A print file is handed to the system in pieces: the lines written since the last piece, once
// they reach this many bytes (a long print writes a million lines, each handed over on its own
// costs more than making it). The pieces go so many bytes at a time, beside the windows, and the
// system is asked then to begin putting them on the disk, so that the sync that makes the file
// whole finds little left to wait for.
constexpr qsizetype kPrintPieceBytes = 64 * 1024;
constexpr qint64 kPrintWriteBackBytes = 8 * 1024 * 1024;

// Begins a print file for output and returns its number, 1 or more. The print is written under a
// hidden name of its own beside path (BesideFile) and takes the name only when
// ClosePrintFile has written it whole: until then an earlier file of that name stays as it was,
// and a print that fails leaves nothing beside it. Throws PrintFileError when it cannot be
// begun, and when the name holds no file (a symbolic link, a named pipe, a device, a folder),
// saying what it holds; nothing is written there and the open never waits.
int OpenPrintFile(const QString& path);
// The same for a file the program made itself for the print, written where it stands (emptied
// first): the ECR build's print-image file, which its pair makes whole or not there.
int OpenPrintFileInPlace(const QString& path);
// Writes one print line: the text in Windows-1252, ended by CR LF. Every control character of
// the text (a tab, a line break, a form feed that came with a field) is written as a blank, but
// in the page-control line of a page header.
void PrintLine(int fileNumber, const QString& text = {});
// From now on a line of the open file that holds a character Windows-1252 cannot hold throws
// PrintCharacterError instead of writing "?" for it (a file that must carry what it is given).
void RefuseCharactersOutsideCodePage(int fileNumber);
// Closes the file, its last lines written first, and gives it its name; a number that is not
// open is ignored. Throws PrintFileError when they cannot be written or the file cannot take its
// name (the file is closed and nothing of it kept all the same): a file is whole, under its
// name, only once this has returned.
void ClosePrintFile(int fileNumber);
// Ends a print that a failure left unfinished: closes its file, the lines not yet written
// dropped and nothing of it kept (a number that is not open, as after a ClosePrintFile that threw, is ignored), and
// lets the next print file begin without an orientation carried over from this one, as
// PrintFile does after a print. The failure that ended the print is the one to tell: this
// tells nothing and never throws.
void DiscardPrintFile(int fileNumber) noexcept;
// A print file written whole beside its name (under a hidden name of its own), not yet named: the
// command that made it prints it from there (PrintFile) and gives it its name (name()) only once
// the print went well enough to keep it. A command that fails before leaves no print file under
// the name, and an earlier one there as it was: the file goes with this.
class PrintFileMade {
public:
    PrintFileMade();
    PrintFileMade(QString path, std::unique_ptr<FileLock> file, qint64 pages);
    ~PrintFileMade();
    PrintFileMade(PrintFileMade&&) noexcept;
    PrintFileMade& operator=(PrintFileMade&&) noexcept;
    // The name it takes.
    const QString& path() const { return path_; }
    // Where it stands until then.
    QString writtenAt() const;
    // The pages the file prints, as the printer is handed them.
    qint64 pages() const { return pages_; }
    // Gives it its name, an earlier file of that name replaced; throws PrintFileError when it
    // cannot take it (nothing of it is kept then). Nothing once named.
    void name();

private:
    QString path_;
    std::unique_ptr<FileLock> file_;
    qint64 pages_ = 0;
};

// Makes the print file for path beside its name, writes the body into it and closes it whole,
// for the command that prints it and then names it (an earlier file of that name is replaced
// only then). A file that cannot be made or written throws PrintFileError; a failure of the body
// goes on to the caller. Either way nothing of it is left.
PrintFileMade MakePrintFile(const QString& path, const std::function<void(int file)>& body);

// Why nothing of a print may be written at the path: its folder is the open report's, and is gone
// or no longer lies on the disk the report was opened from (a stick pulled out takes its mount
// folder away, or leaves it empty on the disk below, where the report is not, and where what is
// written is hidden once the stick is back); empty when it may be written. Asked before a print
// and again when writing or naming it failed, so that a stick pulled meanwhile is told the same.
QString PrintFolderRefusal(const QString& path);
bool PrintFileIsOpen(int fileNumber);
// True when every line written to the open file so far is plain ASCII (no accented letter).
bool PrintFileHoldsOnlyAscii(int fileNumber);

// How a print line places a field at an absolute column (counting from 1): blanks up to the
// column, then the field; when the line already reaches past the column, the field follows at
// once (nothing is overwritten). The one rule of TabLine and PrintBytesLine.
template <class Line, class... Field>
[[gnu::always_inline]] inline Line& PlaceAtColumn(Line& line, int column, const Field&... field) {
    if (static_cast<qsizetype>(line.size()) < column - 1) line.resize(column - 1, typename Line::value_type(u' '));
    line.append(field...);
    return line;
}

// A print line whose fields stand at absolute columns (counting from 1).
class TabLine {
public:
    TabLine() = default;
    // A line that will reach about that many characters, its room made at once.
    explicit TabLine(qsizetype width) { line_.reserve(width); }
    // Pads with blanks to the column, then adds the text. When the line already reaches
    // past the column, the text follows at once (nothing is overwritten).
    TabLine& at(int column, const QString& text);
    TabLine& add(const QString& text);
    const QString& text() const { return line_; }

private:
    QString line_;
};

// What a piece of a print line holds beside printable ASCII: a control character (below 32, or
// 127), a byte beyond plain ASCII (an accented letter).
struct PrintByteKinds {
    bool control = false;
    bool beyondAscii = false;
    PrintByteKinds& operator|=(PrintByteKinds other) {
        control |= other.control;
        beyondAscii |= other.beyondAscii;
        return *this;
    }
};

// A piece of print text put in the print file's code page once, for a print that writes it
// many times (an amount, a row's label, a column's heading): the text as PrintLine would write
// it, but for control characters, which the line that holds the piece blanks when it is written.
class PrintPiece {
public:
    PrintPiece() = default;
    explicit PrintPiece(const QString& text);
    const char* data() const { return bytes_.constData(); }
    qsizetype size() const { return bytes_.size(); }
    PrintByteKinds kinds() const { return kinds_; }
    // Where the text holds a character Windows-1252 cannot hold (written as "?"), -1 when it
    // holds none; and the text, kept only then, so that a file that refuses such characters can
    // name it.
    qsizetype outside() const { return outside_; }
    const QString& outsideText() const { return outsideText_; }

private:
    QByteArray bytes_;
    PrintByteKinds kinds_;
    qsizetype outside_ = -1;
    QString outsideText_;
};

// Bytes in room that only grows: a print's bytes not yet handed to its file, a line of pieces;
// a long print puts a million lines and more in it, each in a few instructions.
class ByteRoom {
public:
    using value_type = char;
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    char* data() { return room_.get(); }
    const char* data() const { return room_.get(); }
    void clear() { size_ = 0; }
    void truncate(qsizetype size) { size_ = std::min(size, size_); }
    // Room for so many bytes in all.
    void reserve(qsizetype capacity) {
        if (capacity <= capacity_) return;
        auto room = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity));
        if (size_ > 0) std::memcpy(room.get(), room_.get(), static_cast<size_t>(size_));
        room_ = std::move(room);
        capacity_ = capacity;
    }
    // Room for so many more bytes, made twice as large as it was when it is made larger.
    void roomFor(qsizetype n) {
        if (size_ + n > capacity_) reserve(std::max(size_ + n, 2 * capacity_));
    }
    // So many more bytes at the end, to be written where this points.
    char* grow(qsizetype n) {
        roomFor(n);
        char* at = room_.get() + size_;
        size_ += n;
        return at;
    }
    void append(const char* data, qsizetype n) {
        if (n > 0) std::memcpy(grow(n), data, static_cast<size_t>(n));
    }
    // The bytes up to size, written already within the room made for them.
    void setSize(qsizetype size) {
        roomFor(size - size_);
        size_ = size;
    }

private:
    std::unique_ptr<char[]> room_;
    qsizetype size_ = 0, capacity_ = 0;
};

// A print line put together from pieces already in the file's code page, each at its column as
// TabLine places a field, and written by PrintLine as a line of text is: a long print composes
// millions of lines. A line of an open print file is composed straight in the bytes the file
// writes next, each begun by clear() and ended by PrintLine, with no other line of the file
// between.
class PrintBytesLine {
public:
    PrintBytesLine() = default;
    explicit PrintBytesLine(int fileNumber);
    [[gnu::always_inline]] PrintBytesLine& at(int column, const PrintPiece& piece) {
        PlaceAtColumn(bytes_, column, piece.data(), piece.size());
        kinds_ |= piece.kinds();
        if (piece.outside() >= 0 && outsidePlace_ < 0) {
            outsidePlace_ = bytes_.size() - piece.size();
            outsidePiece_ = piece;
        }
        return *this;
    }
    // The same for count pieces at the columns column, column + step, ...: those as wide as
    // Width (amounts, each as wide as its field) are placed in a few instructions each.
    template <qsizetype Width>
    [[gnu::always_inline]] PrintBytesLine& atWidths(int column, int step, const PrintPiece* const* pieces,
                                                    int count) {
        for (int k = 0; k < count; ++k)
            if (pieces[k]->size() != Width) {
                for (int j = 0; j < count; ++j) at(column + j * step, *pieces[j]);
                return *this;
            }
        // Room for the farthest the pieces can reach, and for sixteen blanks past it.
        ByteRoom& room = *bytes_.room;
        qsizetype size = bytes_.size();
        const qsizetype last = column - 1 + static_cast<qsizetype>(count - 1) * step;
        room.roomFor(std::max(size, last) + count * Width + 16 - size);
        char* const line = room.data() + bytes_.start;
        PrintByteKinds kinds = kinds_;
        for (int k = 0; k < count; ++k) {
            const PrintPiece& piece = *pieces[k];
            // PlaceAtColumn's rule: the blanks before the piece (a few, as between two
            // amounts, put sixteen at a time), then the piece.
            const qsizetype place = column - 1 + static_cast<qsizetype>(k) * step;
            if (place - size > 16)
                std::memset(line + size, ' ', static_cast<size_t>(place - size));
            else if (size < place)
                std::memset(line + size, ' ', 16);
            size = std::max(size, place);
            std::memcpy(line + size, piece.data(), Width);
            kinds |= piece.kinds();
            if (piece.outside() >= 0 && outsidePlace_ < 0) {
                outsidePlace_ = size;
                outsidePiece_ = piece;
            }
            size += Width;
        }
        kinds_ = kinds;
        room.setSize(bytes_.start + size);
        return *this;
    }
    // Begins the line again, empty.
    void clear() {
        bytes_.clear();
        kinds_ = {};
        outsidePlace_ = -1;
    }
    const char* data() const { return bytes_.data(); }
    qsizetype size() const { return bytes_.size(); }
    // What its pieces hold (the blanks between them are plain).
    PrintByteKinds kinds() const { return kinds_; }
    // The first piece that holds a character Windows-1252 cannot hold, and where it stands in
    // the line; -1 when no piece holds one.
    qsizetype outsidePlace() const { return outsidePlace_; }
    const PrintPiece& outsidePiece() const { return outsidePiece_; }
    // The bytes of the open file it is composed in, and where in them it begins; none for a
    // line of its own.
    const ByteRoom* room() const { return bytes_.room; }
    qsizetype start() const { return bytes_.start; }

private:
    // The line's bytes: the end of the room they stand at, from start on.
    struct Bytes {
        using value_type = char;
        ByteRoom own;
        ByteRoom* room = &own;
        qsizetype start = 0;

        Bytes() = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        qsizetype size() const { return room->size() - start; }
        const char* data() const { return room->data() + start; }
        void clear() {
            if (room == &own) own.clear();
            start = room->size();
        }
        void resize(qsizetype size, char fill) {
            const qsizetype more = size - this->size();
            if (more > 0) std::memset(room->grow(more), fill, static_cast<size_t>(more));
        }
        void append(const char* data, qsizetype size) { room->append(data, size); }
    };
    Bytes bytes_;
    PrintByteKinds kinds_;
    qsizetype outsidePlace_ = -1;
    PrintPiece outsidePiece_;
};

// Writes the line (a line of one piece, a line of pieces) as PrintLine writes a text: its
// control characters blank but in a page-control line, ended by CR LF; a piece that holds a
// character Windows-1252 cannot hold is refused where the file refuses them.
void PrintLine(int fileNumber, const PrintPiece& line);
void PrintLine(int fileNumber, const PrintBytesLine& line);

// ---------------------------------------------------------------- page headers
// One print: while the outermost PrintRun lives, every page header shows the custom header
// lines and the printed-at time read at the first page header after it began, so that all
// the pages of a print show one time and a print of thousands of pages reads the lines once
// (and puts each worksheet's header in the file's bytes once). Outside a run each page header reads them itself. A run begun inside another belongs to it.
class PrintRun {
public:
    PrintRun();
    ~PrintRun();
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

private:
    bool outermost_;
};

// The standard page header. Adds 1 to the page counter first; sets the line counter to
// the number of lines written (10 plus the custom header lines printed).
void PrintPageHeader(int fileNumber, const QString& worksheetName, int& pageCounter, int& lineCounter);

// The S Part IV page header: always landscape, centred on column 56. Sets pageLength to 55
// and the line counter to 11 plus the custom lines.
void PrintPageHeaderSp4(int fileNumber, int& lineCounter, const QString& worksheetName,
                        const QString& continuation, int& pageLength, const QString& numberLabel);

// Writes the text as one line centred on the column (0: the layout's centre column).
void PrintCentered(int fileNumber, const QString& text, int column = 0);

// ---------------------------------------------------------------- field formatters
// Null counts as empty text in all four.
QString LeftAlignText(const db::Value& value, int width);
// An amount (a number, or a text of digits, separators, signs and brackets) wider than the
// field fills the field with "*" instead of losing its leading digits; other text keeps
// its last width characters.
QString RightAlignText(const db::Value& value, int width);
QString CenterText(const db::Value& value, int width);
// A number in a display format ("#,##0", "0.000000"), as a grid shows it; Null, and text that
// is no number, print as nothing.
QString FormatPrintNumber(const db::Value& value, const QString& format);
// A line or cost-center number: "0.00", whole numbers with the point and zeros blanked, so
// that they stand flush with the decimal points of their sub-lines.
QString FormatLineNumber(const db::Value& value, int width);

// ---------------------------------------------------------------- the printer
struct PrintedPage {
    int orientation = kPortrait;  // 1 portrait, 2 landscape
    QStringList lines;
};

struct PrintJob {
    QString documentName;  // the print file's path
    std::vector<PrintedPage> pages;
    bool highQuality = true;
};

// A failure while printing, with its number and a description for the preparer.
class PrintFailure : public std::runtime_error {
public:
    PrintFailure(int number, const QString& description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
    int number() const { return number_; }
    const QString& description() const { return description_; }

private:
    int number_;
    QString description_;
};

// The pages of a print file handed over one at a time, so that a print file of any size is
// printed without being held in memory.
class PageSource {
public:
    virtual ~PageSource() = default;
    // Fills in the next page; false after the last one.
    virtual bool next(PrintedPage& page) = 0;
};

// The pages of a job already in memory.
class JobPages : public PageSource {
public:
    explicit JobPages(const PrintJob& job) : job_(job) {}
    bool next(PrintedPage& page) override;

private:
    const PrintJob& job_;
    size_t next_ = 0;
};

// The printer as the engine sees it. The program installs the system printer; tests a
// PDF file or a recorder. Without one, no printer is available.
class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    // False when there is no usable printer.
    virtual bool isAvailable() = 0;
    // Prints the pages in order, each in its own orientation; throws PrintFailure.
    virtual void print(const PrintJob& job) = 0;
    // Prints the pages of the source as they come (the job gives the document's name and
    // quality; its own pages are not used). A printer that cannot take pages one by one
    // gathers them into one job for print(); nothing is printed when there are none.
    virtual void printPages(const PrintJob& job, PageSource& pages);
    // The file the last job was written to, when this printer writes files (a PDF file) and
    // that job wrote one; empty when it printed on paper, or failed.
    virtual QString writtenFile() const;
};

std::shared_ptr<PrinterPort> setPrinter(std::shared_ptr<PrinterPort> printer);
PrinterPort& printer();


// The lines of a print file (Windows-1252, CR LF) as text.
QStringList ReadPrintFileLines(const QByteArray& bytes);

// Splits print-file lines into printed pages. A form feed starts a new page (except before
// anything is printed, so that the first page-control line gives no empty page); the
// character after it, 1 or 2, switches the orientation. What is left of a page-control
// line prints as an empty line. The first page takes the given orientation.
std::vector<PrintedPage> PaginatePrintFile(const QStringList& lines, int orientation);

// The pages of a print file read from it a few lines at a time, split as PaginatePrintFile
// splits them. A file that cannot be read any further throws PrintFailure.
class PrintFilePages : public PageSource {
public:
    PrintFilePages(const QString& path, int orientation);
    ~PrintFilePages() override;
    // False when the file could not be opened; errorString() says why.
    bool isOpen() const;
    QString errorString() const;
    bool next(PrintedPage& page) override;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

// What a print tells of its pages as the printer takes them: the pages in all (those of a print
// file made whole, PrintFileMade::pages) and what is told of the page in hand and of them all. It
// is told of the first page, then at most a few times a second, and of the last page.
struct PageProgress {
    qint64 pages = 0;
    std::function<void(qint64 page, qint64 pages)> tell;
};

// Prints a finished print file. Orientation other than 1 or 2 becomes the layout's
// PageOrientation (written back). Returns 0 printed (or declined in debug mode), 1 no
// printer, 2 the file could not be read, else the number of the failure that stopped the
// print. Every outcome but printing and declining is reported through LogMessage. A print
// written to a file says that file's name on the status line (PrintedToText), and names it in
// writtenTo; writtenTo is empty after any other outcome.
int PrintFile(const QString& path, int& orientation, QString* writtenTo = nullptr, const PageProgress& progress = {});
// The same for a print file made whole beside its name, as if it stood under it: its name is the
// document's, and a PDF is named after it.
int PrintFile(const PrintFileMade& made, int& orientation, QString* writtenTo = nullptr,
              const PageProgress& progress = {});
// The same for a command that tells its own failures: where PrintFile would report that the file
// could not be read (2) or that the printer or the PDF failed, this throws PrintFailure with that
// number and what went wrong, and reports nothing. No printer is reported and answered as
// PrintFile does.
int PrintFileTellingCaller(const PrintFileMade& made, int& orientation, QString* writtenTo = nullptr,
                           const PageProgress& progress = {});
// True when a print file is kept under its name after that outcome of PrintFile: its pages went
// to the printer or the PDF (or printing was declined), or there was no printer, which the message
// names the file for. A print that failed at the printer or the PDF, or whose file could not be
// read, leaves an earlier file of the name as it was.
inline bool PrintKeepsItsFile(int outcome) { return outcome == 0 || outcome == 1; }

// What the status line says of a print written to a file.
QString PrintedToText(const QString& file);

}  // namespace brevane
