#include "core/db/value.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/print/cp1252.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/windows/qt_printer.h"
#include "core/working_state.h"
#include "support/fixtures.h"
#include "support/print_for_tests.h"
#include "support/recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>


using namespace brevane;
using test::PrinterScope;
using test::RecordingPrinter;
using db::Value;

static_assert(BREVANE_VERSION_MAJOR < 10 && BREVANE_VERSION_MINOR < 10,
              "the golden header below assumes a one-digit major and minor version");

namespace {

QString blanks(int n) { return QString(n, ' '); }

// Lines as one readable text for comparisons, page-control characters shown as <12>, <1>, <2>.
std::string text(const QStringList& lines) {
    std::string out;
    for (const QString& l : lines) {
        for (const QChar c : l) out += c.unicode() < 32 ? "<" + std::to_string(c.unicode()) + ">" : QString(c).toStdString();
        out += "|\n";
    }
    return out;
}

// Settings of these tests live in a folder of their own, never in the user's.
void sandboxSettings() {
    static QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void setPrintQuality(const QString& value) {
    sandboxSettings();
    SaveSetting(setting::kPrintApplication, setting::kPrinting, setting::kPrintQuality, value);
}

// A report file with its registry, header lines and identity, as a print sees it.
void setUpIdentity(test::TempReport&) {
    MAKE_Worksheets();
    MAKE_HeaderLines();
    auto& s = ws();
    s.PrintTitleFirm = "The Fennrow Systems, Inc.";
    s.FormNumber = "2088";
    s.ProviderName = "Sunrise Rehab Center";
    s.ProviderNumber = "12-3456";
    s.FiscalYearStart = QDate(2025, 1, 1);
    s.FiscalYearEnd = QDate(2025, 12, 31);
    s.LastOrientation = 0;
}

void setHeaderLine(int lineNum, const Value& text) {
    ws().db().exec("UPDATE HeaderLines SET LineText = ? WHERE LineNum = ?", {text, lineNum});
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray crlf(const QStringList& lines) {
    QByteArray out;
    for (const auto& l : lines) out += toCp1252(l) + "\r\n";
    return out;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

}  // namespace

// ---------------------------------------------------------------- formatters

TEST(PrintFormatters, AlignmentTable) {
    struct Case {
        const char* name;
        QString got;
        QString want;
    };
    const std::vector<Case> cases = {
        {"left 7 in 4", LeftAlignText("ABCDEFG", 4), "ABCD"},
        {"left 2 in 4", LeftAlignText("AB", 4), "AB  "},
        {"left Null", LeftAlignText(Value(), 3), "   "},
        {"right 7 in 4", RightAlignText("ABCDEFG", 4), "DEFG"},
        {"right 2 in 4", RightAlignText("AB", 4), "  AB"},
        {"right Null", RightAlignText(Value(), 3), "   "},
        {"right amount fits", RightAlignText("(1,234)", 9), "  (1,234)"},
        {"right amount too wide", RightAlignText("1,234,567", 4), "****"},
        {"right number too wide", RightAlignText(Value(123456), 5), "*****"},
        {"center 7 in 4", CenterText("ABCDEFG", 4), "BCDE"},
        {"center 2 in 5", CenterText("AB", 5), "  AB"},
        {"center 3 in 5", CenterText("ABC", 5), " ABC"},
        {"center Null in 5", CenterText(Value(), 5), "   "},
        {"center Null in 4", CenterText(Value(), 4), "  "},
        {"line 4", FormatLineNumber(4, 6), "  4   "},
        {"line 4.01", FormatLineNumber(4.01, 6), "  4.01"},
        {"line 12.5", FormatLineNumber(12.5, 6), " 12.50"},
        {"line 65", FormatLineNumber(65, 6), " 65   "},
        {"line 100", FormatLineNumber(100, 6), "100   "},
        {"line Null", FormatLineNumber(Value(), 6), "      "},
        {"line as text", FormatLineNumber("17.01", 6), " 17.01"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(PrintFormatters, PrintCenteredColumns) {
    test::TempReport r;
    SetPortraitLayout();
    const QString path = r.folder() + "/c.prt";
    const int f = OpenPrintFile(path);
    PrintCentered(f, "", 69);
    PrintCentered(f, "ABCDEFGHIJK", 69);  // 11 characters start at 64
    PrintCentered(f, "ABCDEFGHIJ", 0);    // 10 characters, the layout's centre 69: 64 too
    PrintCentered(f, "ABCDEF", 2);        // would start before column 1
    SetLandscapeLayout();
    PrintCentered(f, "ABCD", 0);  // centre 88: column 86
    ClosePrintFile(f);
    EXPECT_EQ(readBytes(path), crlf({"", blanks(63) + "ABCDEFGHIJK", blanks(63) + "ABCDEFGHIJ", "ABCDEF",
                                     blanks(85) + "ABCD"}));
}

TEST(PrintFormatters, LayoutsAndTabStops) {
    SetLandscapeLayout();
    EXPECT_EQ((std::vector<int>{ws().PageWidthChars, ws().PageCenterColumn, ws().LinesPerPage, ws().PageOrientation}),
              (std::vector<int>{176, 88, 71, 2}));
    SetPortraitLayout();
    EXPECT_EQ((std::vector<int>{ws().PageWidthChars, ws().PageCenterColumn, ws().LinesPerPage, ws().PageOrientation}),
              (std::vector<int>{137, 69, 92, 1}));
    EXPECT_EQ(TabLine().at(3, "ab").at(8, "cd").text(), "  ab   cd");
    EXPECT_EQ(TabLine().at(1, "abcdef").at(4, "X").text(), "abcdefX");
}

// ---------------------------------------------------------------- print files and headers

TEST(PrintHeaders, GoldenTwoPagePortraitPrintWithAnAppendedPrint) {
    test::TempReport r;
    setUpIdentity(r);
    setHeaderLine(2, "Prepared by Jane Doe, CPA");
    SetPortraitLayout();
    const QString path = PrintFilePath("Golden");
    EXPECT_EQ(path, r.folder() + "/Golden.prt");

    const int f = OpenPrintFile(path);
    ASSERT_GE(f, 1);
    int page = 0, lines = 999;
    PrintPageHeader(f, "A-3", page, lines);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(lines, 11);
    PrintLine(f, "Body 1");
    PrintPageHeader(f, "A-3", page, lines);
    EXPECT_EQ(page, 2);
    PrintLine(f, "Body 2");
    // A second print appended to the same file, as the whole-report print does.
    int page2 = 0;
    PrintPageHeader(f, "A-1", page2, lines);
    PrintLine(f, "Body 3");
    ClosePrintFile(f);

    const QString version = QString("%1.%2").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR);
    auto header = [&](const QString& control, const QString& form, const QString& worksheet) {
        return QStringList{control,
                           blanks(38) + "The Fennrow Systems, Inc. Brevane 2088 System [Version: " + version + "]",
                           form,
                           "",
                           blanks(58) + "SUNRISE REHAB CENTER",
                           blanks(56) + "Provider number: 12-3456",
                           blanks(50) + "Period from  1/1/2025  to  12/31/2025",
                           blanks(56) + "Prepared by Jane Doe, CPA",
                           "",
                           blanks(38) + "Worksheet " + worksheet + "        Monday, December 14, 2026 at 9:30:00 AM",
                           ""};
    };
    const QString first = blanks(55) + "In lieu of Form CMS 2088-92";
    const QString continued = blanks(49) + "In lieu of Form CMS 2088-92, continued";
    QStringList want = header(QString("\f\x01"), first, "A-3");
    want << "Body 1";
    want << header("\f", continued, "A-3") << "Body 2";
    want << header("\f", first, "A-1") << "Body 3";
    EXPECT_EQ(readBytes(path), crlf(want));
    EXPECT_EQ(ws().LastOrientation, 1);
}

TEST(PrintHeaders, CustomLinesCountWhenNotEmpty) {
    test::TempReport r;
    setUpIdentity(r);
    SetLandscapeLayout();
    const int f = OpenPrintFile(r.folder() + "/h.prt");
    int page = 0, lines = 0;
    PrintPageHeader(f, "A", page, lines);
    EXPECT_EQ(lines, 10);
    setHeaderLine(1, "    ");  // blanks still print
    setHeaderLine(2, "");
    setHeaderLine(3, "Draft");
    PrintPageHeader(f, "A", page, lines);
    EXPECT_EQ(lines, 12);
    ClosePrintFile(f);
    const QStringList got = ReadPrintFileLines(readBytes(r.folder() + "/h.prt"));
    ASSERT_EQ(got.size(), 22);
    EXPECT_EQ(got[0], QString("\f\x02"));
    EXPECT_EQ(got[10], QString("\f"));
    EXPECT_EQ(got[17], blanks(88 - 1 - 2) + "    ");  // centre 88, 4 characters
    EXPECT_EQ(got[18], blanks(85) + "Draft");
}

// Within one print run every page header shows the header lines and the printed-at time of
// the run's first page header; the next run reads them again.
TEST(PrintHeaders, APrintRunShowsTheTextsOfItsFirstPageHeaderOnEveryPage) {
    test::TempReport r;
    setUpIdentity(r);
    SetLandscapeLayout();
    setHeaderLine(1, "Draft");
    const int f = OpenPrintFile(r.folder() + "/run.prt");
    int page = 0, lines = 0, pageLength = 0;
    {
        const PrintRun run;
        PrintPageHeader(f, "A", page, lines);
        setHeaderLine(1, "Final");
        r.scope.clock->advance(75);
        PrintPageHeaderSp4(f, lines, "S  Part-4", ", continued", pageLength, "Provider");
        EXPECT_EQ(lines, 12);
    }
    PrintPageHeader(f, "A", page, lines);
    ClosePrintFile(f);
    const QString text = ReadPrintFileLines(readBytes(r.folder() + "/run.prt")).join('\n');
    EXPECT_EQ(text.count("Draft"), 2) << text.toStdString();
    EXPECT_EQ(text.count("Final"), 1) << text.toStdString();
    EXPECT_EQ(text.count("December 14, 2026 at 9:30:00 AM"), 2) << text.toStdString();
    EXPECT_EQ(text.count("December 14, 2026 at 9:31:15 AM"), 1) << text.toStdString();
}

TEST(PrintHeaders, SPartIVHeader) {
    test::TempReport r;
    setUpIdentity(r);
    SetPortraitLayout();  // the S Part IV header ignores the layout
    ws().LastOrientation = 1;
    const int f = OpenPrintFile(r.folder() + "/s4.prt");
    int lines = 0, pageLength = 0;
    PrintPageHeaderSp4(f, lines, "S  Part-4", "", pageLength, "Provider");
    EXPECT_EQ(lines, 11);
    EXPECT_EQ(pageLength, 55);
    EXPECT_EQ(ws().LastOrientation, 2);
    EXPECT_EQ(ws().PageOrientation, 1);
    setHeaderLine(1, "Draft");
    PrintPageHeaderSp4(f, lines, "S  Part-4", ", continued", pageLength, "Provider");
    EXPECT_EQ(lines, 12);
    ClosePrintFile(f);
    const QString version = QString("%1.%2").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR);
    const QStringList want = {
        QString("\f\x02"),
        blanks(26) + "The Fennrow Systems, Inc. Brevane 2088 System Version  " + version,
        blanks(42) + "In lieu of Form CMS-2088-92",
        "",
        blanks(45) + "SUNRISE REHAB CENTER",
        blanks(43) + "Provider number: 12-3456",
        blanks(38) + "Period from 1/1/2025 to 12/31/2025",
        "",
        blanks(26) + "Worksheet S  Part-4" + blanks(8) + "Monday, December 14, 2026 at 9:30:00 AM",
        "",
        "\f",
        blanks(26) + "The Fennrow Systems, Inc. Brevane 2088 System Version  " + version,
        blanks(36) + "In lieu of Form CMS-2088-92, continued",
        "",
        blanks(45) + "SUNRISE REHAB CENTER",
        blanks(43) + "Provider number: 12-3456",
        blanks(38) + "Period from 1/1/2025 to 12/31/2025",
        blanks(53) + "Draft",
        "",
        blanks(26) + "Worksheet S  Part-4" + blanks(8) + "Monday, December 14, 2026 at 9:30:00 AM",
        ""};
    EXPECT_EQ(text(ReadPrintFileLines(readBytes(r.folder() + "/s4.prt"))), text(want));
}

TEST(PrintFiles, Windows1252AndFileNumbers) {
    QTemporaryDir dir;
    const int a = OpenPrintFile(dir.filePath("a.prt"));
    const int b = OpenPrintFile(dir.filePath("b.prt"));
    EXPECT_GE(a, 1);
    EXPECT_NE(a, b);
    PrintLine(a, QString::fromUtf8("Caf\u00e9 \u20ac5 \u2014 \u4e2d"));
    ClosePrintFile(a);
    EXPECT_FALSE(PrintFileIsOpen(a));
    EXPECT_TRUE(PrintFileIsOpen(b));
    ClosePrintFile(b);
    EXPECT_EQ(readBytes(dir.filePath("a.prt")), QByteArray("Caf\xe9 \x80" "5 \x97 ?\r\n"));
    EXPECT_THROW(PrintLine(a, "closed"), PrintFileError);
    EXPECT_THROW(OpenPrintFile(dir.filePath("missing/x.prt")), PrintFileError);
}

// A print of many megabytes goes to the disk and takes its name with the windows painting
// meanwhile, and replaces an earlier print of that name whole. Whether it holds a letter beyond
// plain ASCII is known before it is closed.
TEST(PrintFiles, ALongPrintIsWrittenWholeWithTheWindowsPainting) {
    QTemporaryDir dir;
    const QString path = dir.filePath("long.prt");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray("the earlier print\r\n").repeated(1000000));
    }
    int yields = 0;
    const LongOperation printing([&yields] { ++yields; });
    // 100,000 lines of 120 characters and CR LF: 12.2 MB.
    const QByteArray line = QByteArray(120, 'x') + "\r\n";
    const int f = OpenPrintFile(path);
    for (int i = 0; i < 100000; ++i) PrintLine(f, QString(120, 'x'));
    EXPECT_TRUE(PrintFileHoldsOnlyAscii(f));
    PrintLine(f, QString::fromUtf8("Caf\u00e9"));
    EXPECT_FALSE(PrintFileHoldsOnlyAscii(f));
    const int before = yields;
    ClosePrintFile(f);
    EXPECT_GT(yields, before);
    EXPECT_EQ(readBytes(path), line.repeated(100000) + "Caf\xe9\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"long.prt"});
}

// A print file is written only as a file of its own: a name that holds a symbolic link (to
// another report, or to nowhere), a named pipe, a folder or a device is refused by what it holds,
// at once, and nothing is written there or where a link leads. A file of that name is written anew.
TEST(PrintFiles, ANameThatHoldsNoFileIsRefusedByWhatItHolds) {
    QTemporaryDir dir;
    const QString other = writeFile(dir.filePath("Other.CRF"), "another report");
    const QString earlier = writeFile(dir.filePath("Earlier.prt"), "an earlier, longer print file");
    struct Case {
        QString name;
        QString holds;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {dir.filePath("Link.prt"), "a symbolic link", [&](const QString& p) { ASSERT_TRUE(QFile::link(other, p)); }},
        {dir.filePath("Dangling.prt"), "a symbolic link",
         [&](const QString& p) { ASSERT_TRUE(QFile::link(dir.filePath("Nowhere.prt"), p)); }},
        {dir.filePath("Pipe.prt"), "a named pipe",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {dir.filePath("Folder.prt"), "a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
        {"/dev/null", "a device", [](const QString&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.make(c.name);
        try {
            const int f = OpenPrintFile(c.name);
            DiscardPrintFile(f);
            ADD_FAILURE() << "opened";
        } catch (const PrintFileError& e) {
            EXPECT_EQ(e.message(), "The print file " + c.name + " is " + c.holds + ", not a file; it is not replaced.");
        }
    }
    // A link put under the name while the print is written keeps it from taking the name.
    const QString late = dir.filePath("Late.prt");
    const int lateFile = OpenPrintFile(late);
    PrintLine(lateFile, "a line");
    ASSERT_TRUE(QFile::link(other, late));
    try {
        ClosePrintFile(lateFile);
        ADD_FAILURE() << "closed";
    } catch (const PrintFileError& e) {
        EXPECT_EQ(e.message(), "The print file " + late + " is a symbolic link, not a file; it is not replaced.");
    }
    EXPECT_TRUE(QFileInfo(late).isSymLink());
    EXPECT_EQ(readBytes(other), QByteArray("another report"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Nowhere.prt")));
    EXPECT_TRUE(QFileInfo(dir.filePath("Link.prt")).isSymLink());
    // Nothing of the prints that were refused is left beside their names.
    const QStringList all = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(all.filter(QRegularExpression("^\\.")), QStringList());

    const int f = OpenPrintFile(earlier);
    PrintLine(f, "new");
    ClosePrintFile(f);
    EXPECT_EQ(readBytes(earlier), QByteArray("new\r\n"));
}

// A control character in a line's text (a field's tab, line break or form feed) is written as a
// blank wherever it stands, so that no text starts a line or a page of its own; the page-control
// lines of the page headers keep theirs.
TEST(PrintFiles, ControlCharactersPrintAsBlanksButInPageControlLines) {
    struct Case {
        QString text;
        QByteArray written;
    };
    const Case cases[] = {
        {"Bad\fdebts\r\nrecovered", "Bad debts  recovered"},
        {"\fAt the start", " At the start"},
        {"Tab\tand\nfeed", "Tab and feed"},
        {QString("One\x01two\x02three\x7f") + QString(20, 'x') + "\x1b", "One two three " + QByteArray(20, 'x') + " "},
        {"\f", "\f"},
        {"\f\x01", "\f\x01"},
        {"\f\x02", "\f\x02"},
        {"\f\x02x", "  x"},
        {"\f\x03", "  "},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("c.prt");
    const int f = OpenPrintFile(path);
    QByteArray want;
    for (const Case& c : cases) {
        PrintLine(f, c.text);
        want += c.written + "\r\n";
    }
    ClosePrintFile(f);
    EXPECT_EQ(readBytes(path), want);
}

// A line put together from pieces in the file's code page is written as the same line made as
// text: each piece at its column (blanks up to it, or at once after a line that reaches past
// it), a control character blank but in a page-control line, a character the code page lacks
// as "?". A long print composes its lines this way.
TEST(PrintFiles, ALineOfPiecesIsWrittenAsTheSameLineOfText) {
    struct Case {
        std::vector<std::pair<int, QString>> fields;
        QByteArray written;
    };
    const Case cases[] = {
        {{{1, "12.01"}, {8, "Nursing"}, {20, "1,234"}}, "12.01  Nursing     1,234"},
        {{{5, "abcdef"}, {7, "x"}, {13, "y"}}, "    abcdefx y"},
        {{{3, ""}, {6, "z"}}, "     z"},
        {{{1, "Tab\there"}, {12, "line\nend"}}, "Tab here   line end"},
        {{{1, "\f"}}, "\f"},
        {{{1, "\f"}, {2, "\x01"}}, "\f\x01"},
        // A form feed and an orientation apart make no page-control line.
        {{{1, "\f"}, {3, "\x02"}}, "   "},
        {{{3, QString::fromUtf8("Caf\u00e9")}, {9, QString::fromUtf8("\u4e2d")}}, "  Caf\xe9  ?"},
        {{}, ""},
    };
    QTemporaryDir dir;
    const int asText = OpenPrintFile(dir.filePath("text.prt"));
    const int asPieces = OpenPrintFile(dir.filePath("pieces.prt"));
    QByteArray want;
    PrintBytesLine line;
    for (const Case& c : cases) {
        TabLine text;
        line.clear();
        for (const auto& [column, field] : c.fields) {
            text.at(column, field);
            line.at(column, PrintPiece(field));
        }
        PrintLine(asText, text.text());
        PrintLine(asPieces, line);
        // A line of one piece, too.
        PrintLine(asText, text.text());
        PrintLine(asPieces, PrintPiece(text.text()));
        want += c.written + "\r\n" + c.written + "\r\n";
    }
    EXPECT_FALSE(PrintFileHoldsOnlyAscii(asPieces));
    ClosePrintFile(asText);
    ClosePrintFile(asPieces);
    EXPECT_EQ(readBytes(dir.filePath("text.prt")).toStdString(), want.toStdString());
    EXPECT_EQ(readBytes(dir.filePath("pieces.prt")).toStdString(), want.toStdString());
}

// A file that refuses characters Windows-1252 cannot hold refuses a line of pieces as it
// refuses the same line as text: the character named whole (a character beyond the basic plane
// too), the line's number and its text as given; the lines before it are kept.
TEST(PrintFiles, APieceOutsideTheCodePageIsRefusedAsItsLineOfText) {
    const QString label = "4.01   Supplies";
    for (const QString& outside : {QString::fromUtf8("Caf\u4e2d!"), QString::fromUtf8("x\U0001F600y")}) {
        QTemporaryDir dir;
        const int f = OpenPrintFile(dir.filePath("refusing.prt"));
        RefuseCharactersOutsideCodePage(f);
        PrintLine(f, "first");
        PrintLine(f, PrintPiece(QString::fromUtf8("second \u00e9")));
        const QString whole = TabLine().at(1, label).at(20, outside).at(30, "tail").text();
        const char32_t character = outside.startsWith('C') ? U'\u4e2d' : U'\U0001F600';
        const auto expectRefused = [&](const std::function<void()>& write) {
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const PrintCharacterError& e) {
                EXPECT_EQ(e.character(), character);
                EXPECT_EQ(e.line(), 3);
                EXPECT_EQ(e.text(), whole);
            }
        };
        expectRefused([&] { PrintLine(f, whole); });
        expectRefused([&] { PrintLine(f, PrintPiece(whole)); });
        expectRefused([&] {
            PrintLine(f, PrintBytesLine().at(1, PrintPiece(label)).at(20, PrintPiece(outside)).at(30, PrintPiece("tail")));
        });
        PrintLine(f, "fourth");
        ClosePrintFile(f);
        EXPECT_EQ(readBytes(dir.filePath("refusing.prt")), QByteArray("first\r\nsecond \xe9\r\nfourth\r\n"));
    }
}

// A line's characters become the same bytes wherever they stand: in the first sixteen, past
// them or at the end; one character outside the code page (beyond Latin-1 too, or a C1
// control) becomes "?" and is found, a "?" of the text itself is not. Read back, each byte is
// its character again, one the code page lacks the replacement character.
TEST(PrintFiles, Windows1252AtEveryPlaceInALine) {
    struct Case {
        const char16_t* character;
        const char* byte;
        bool outside;
    };
    const Case cases[] = {{u"\u00e9", "\xe9", false}, {u"\u20ac", "\x80", false}, {u"\u0178", "\x9f", false},
                          {u"\u0100", "?", true},      {u"\u4e2d", "?", true},    {u"\u0085", "?", true},
                          {u"?", "?", false},           {u"z", "z", false}};
    for (const Case& c : cases)
        for (int length : {1, 15, 16, 17, 31, 32, 33, 70}) {
            for (int at = 0; at < length; at += std::max(1, length / 5)) {
                QString text;
                QByteArray want;
                for (int i = 0; i < length; ++i) {
                    const char plain = static_cast<char>('a' + i % 26);
                    text += i == at ? QString::fromUtf16(c.character) : QString(QLatin1Char(plain));
                    want += i == at ? QByteArray(c.byte) : QByteArray(1, plain);
                }
                QByteArray out("x");
                const qsizetype first = appendCp1252(out, text);
                EXPECT_EQ(out, "x" + want) << c.byte << " length " << length << " at " << at;
                EXPECT_EQ(first, c.outside ? at : -1) << c.byte << " length " << length << " at " << at;
            }
        }
    for (int length : {1, 15, 16, 17, 33, 70})
        for (int at = 0; at < length; at += std::max(1, length / 4))
            for (const auto& [byte, character] : {std::pair{'\x80', u'\u20ac'}, std::pair{'\x81', u'\ufffd'},
                                                  std::pair{'\xe9', u'\u00e9'}, std::pair{'\x7f', u'\u007f'}}) {
                QByteArray bytes(length, 'q');
                bytes[at] = byte;
                QString want(length, QLatin1Char('q'));
                want[at] = QChar(character);
                EXPECT_EQ(fromCp1252(bytes), want) << "length " << length << " at " << at;
                QString reused = QStringLiteral("longer text that was there before the line was read");
                fromCp1252Into(reused, bytes.constData(), bytes.size());
                EXPECT_EQ(reused, want) << "length " << length << " at " << at;
            }
}

// ---------------------------------------------------------------- print targets

// A print's own file is made, written and printed; the caller's file is written and left open.
// An own file that cannot be made: RunPrint reports it ("Printing Error"), RunPrintTellingCaller
// lets it go to its caller. A failure in the caller's file goes to the caller either way.
TEST(PrintTargets, OwnFileOrTheCallersAndWhoHearsOfAFailure) {
    test::TempReport r;
    auto p = std::make_shared<RecordingPrinter>();
    PrinterScope scope(p);
    SetPortraitLayout();
    MAKE_Master({"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient"});
    ws().CrfFolder = r.folder();
    RunPrint(0, "Own", [](int f) { PrintLine(f, "own"); });
    ASSERT_EQ(p->jobs.size(), 1u);
    EXPECT_EQ(p->jobs[0].documentName, r.folder() + "/Own.prt");
    EXPECT_EQ(readBytes(r.folder() + "/Own.prt"), QByteArray("own\r\n"));

    const int caller = OpenPrintFile(r.folder() + "/Whole.prt");
    RunPrint(caller, "Own", [](int f) { PrintLine(f, "appended"); });
    EXPECT_TRUE(PrintFileIsOpen(caller));
    ClosePrintFile(caller);
    EXPECT_EQ(readBytes(r.folder() + "/Whole.prt"), QByteArray("appended\r\n"));
    EXPECT_EQ(p->jobs.size(), 1u);
    EXPECT_TRUE(r.scope.user->boxes.empty());

    ws().CrfFolder = r.folder() + "/no such folder";
    RunPrint(0, "Own", [](int) { ADD_FAILURE() << "no file to write into"; });
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Printing Error");
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains("Own.prt"));
    EXPECT_THROW(RunPrintTellingCaller(0, "Own", [](int) { ADD_FAILURE() << "no file to write into"; }),
                 PrintFileError);
    EXPECT_THROW(RunPrint(caller, "Own", [](int f) { PrintLine(f, "after the close"); }), PrintFileError);
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(p->jobs.size(), 1u);
}

// ---------------------------------------------------------------- PrintFile

TEST(PrintFilePages, PageControlLinesMakePagesWithoutAnEmptyFirstPage) {
    const QStringList lines = {QString("\f\x01"), "p1 a", "p1 b", QString("\f\x02"), "p2", "\f", "p3",
                               QString("\f\x01"), "p4"};
    const auto pages = PaginatePrintFile(lines, 2);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].orientation, 1);
    EXPECT_EQ(pages[0].lines, QStringList({"", "p1 a", "p1 b"}));
    EXPECT_EQ(pages[1].orientation, 2);
    EXPECT_EQ(pages[1].lines, QStringList({"", "p2"}));
    EXPECT_EQ(pages[2].orientation, 2);  // a form feed alone keeps the orientation
    EXPECT_EQ(pages[3].orientation, 1);
    // Without a page-control line the first page takes the orientation given.
    const auto plain = PaginatePrintFile({"x"}, 2);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].orientation, 2);
    EXPECT_TRUE(PaginatePrintFile({}, 1).empty());
}

// A print file is read a piece at a time: lines and pages come out as they were written
// wherever the pieces end, a CR LF split between two pieces included.
TEST(PrintFilePages, ReadAPieceAtATimeGiveTheFilesPages) {
    QTemporaryDir dir;
    const QString longLine(65535, 'a');  // its CR ends the first 64 KiB piece, its LF begins the next
    QByteArray bytes = toCp1252(longLine) + "\r\n\f\x02" + "landscape \xe9\r\n";
    for (int i = 0; i < 20000; ++i) bytes += "line " + QByteArray::number(i) + "\r\n";
    bytes += "\f\x01\rlast\nend";  // CR alone and LF alone end lines too; the last has none
    QFile f(dir.filePath("big.prt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    PrintFilePages source(dir.filePath("big.prt"), 1);
    ASSERT_TRUE(source.isOpen());
    std::vector<PrintedPage> pages;
    for (PrintedPage page; source.next(page);) pages.push_back(page);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].orientation, 1);
    EXPECT_EQ(pages[0].lines, QStringList({longLine}));
    EXPECT_EQ(pages[1].orientation, 2);
    ASSERT_EQ(pages[1].lines.size(), 20001);
    EXPECT_EQ(pages[1].lines[0], QString::fromUtf8("landscape \u00e9"));
    EXPECT_EQ(pages[1].lines[20000], "line 19999");
    EXPECT_EQ(pages[2].orientation, 1);
    EXPECT_EQ(pages[2].lines, QStringList({"", "last", "end"}));

    PrintFilePages missing(dir.filePath("none.prt"), 1);
    EXPECT_FALSE(missing.isOpen());
    PrintedPage page;
    EXPECT_FALSE(missing.next(page));
}

// A printer that takes the pages into one page object, page after page, sees each page's own
// lines: never a line left over from a longer page before it, a Windows-1252 character read
// as itself where an earlier page had plain text, and a page it kept stays as it was.
TEST(PrintFilePages, OnePageObjectTakesEveryPageWhole) {
    QTemporaryDir dir;
    QByteArray bytes;
    std::vector<QStringList> written;
    for (int p = 0; p < 400; ++p) {
        bytes += p % 2 ? "\f\x01\r\n" : "\f\x02\r\n";
        QStringList lines{QString()};
        const int count = 1 + (p * 37) % 60;  // longer and shorter pages in turn
        for (int i = 0; i < count; ++i) {
            QByteArray line = "page " + QByteArray::number(p) + " line " + QByteArray::number(i);
            if (p % 7 == 3 && i == 0) line = "\x80 5 \x81 \x93quoted\x94";
            bytes += line + "\r\n";
            lines << (p % 7 == 3 && i == 0 ? QString::fromUtf8("\u20ac 5 \ufffd \u201cquoted\u201d")
                                           : QString::fromLatin1(line));
        }
        written.push_back(lines);
    }
    QFile f(dir.filePath("pages.prt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    PrintFilePages source(dir.filePath("pages.prt"), 1);
    PrintedPage page;
    std::vector<PrintedPage> kept;
    size_t n = 0;
    for (; source.next(page); ++n) {
        ASSERT_LT(n, written.size());
        EXPECT_EQ(page.orientation, n % 2 ? 1 : 2);
        EXPECT_EQ(page.lines, written[n]) << "page " << n;
        if (n % 50 == 0) kept.push_back(page);
    }
    EXPECT_EQ(n, written.size());
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].lines, written[k * 50]) << "kept page " << k * 50;
}

TEST(PrintFileJob, OrientationQualityAndReset) {
    test::TempReport r;
    setPrintQuality("False");
    auto p = std::make_shared<RecordingPrinter>();
    PrinterScope scope(p);
    SetLandscapeLayout();
    ws().LastOrientation = 2;
    const QString path = writeFile(r.folder() + "/j.prt", crlf({"\f", "landscape text"}));
    for (int given : {0, 5}) {
        int orientation = given;
        EXPECT_EQ(PrintFile(path, orientation), 0);
        EXPECT_EQ(orientation, 2);
        EXPECT_EQ(ws().LastOrientation, 0);
    }
    ASSERT_EQ(p->jobs.size(), 2u);
    EXPECT_EQ(p->jobs[0].pages.size(), 1u);
    EXPECT_EQ(p->jobs[0].pages[0].orientation, 2);
    EXPECT_FALSE(p->jobs[0].highQuality);
    setPrintQuality("True");
    int portrait = 1;
    EXPECT_EQ(PrintFile(path, portrait), 0);
    EXPECT_EQ(p->jobs[2].pages[0].orientation, 1);
    EXPECT_TRUE(p->jobs[2].highQuality);
    EXPECT_TRUE(r.scope.user->boxes.empty());
}

TEST(PrintFileJob, DebugModeAsksFirst) {
    test::TempReport r;
    auto p = std::make_shared<RecordingPrinter>();
    PrinterScope scope(p);
    const QString path = writeFile(r.folder() + "/d.prt", crlf({"\f\x01", "x"}));
    ws().DebugMode = true;
    ws().LastOrientation = 1;
    r.scope.user->answers = {mb::No};
    int o = 1;
    EXPECT_EQ(PrintFile(path, o), 0);
    EXPECT_TRUE(p->jobs.empty());
    EXPECT_EQ(ws().LastOrientation, 0);  // forgotten on an early return too
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt, "Print " + path + "?");
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 4 + 256);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Brevane 2088");
    r.scope.user->answers = {mb::Yes};
    EXPECT_EQ(PrintFile(path, o), 0);
    EXPECT_EQ(p->jobs.size(), 1u);
}

TEST(PrintFileJob, PrintsThatCannotBeMadeAreReported) {
    test::TempReport r;
    auto p = std::make_shared<RecordingPrinter>();
    PrinterScope scope(p);
    SetPortraitLayout();
    const QString path = writeFile(r.folder() + "/e.prt", crlf({"\f\x01", "x"}));
    int o = 0;

    // No printer: a box when no log is open.
    p->available = false;
    EXPECT_EQ(PrintFile(path, o), 1);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Printing Error");
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 16);
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains("No printer"));

    // While the Print log is open, each problem becomes an error row of it.
    StartProcessLog("Print");
    EXPECT_EQ(PrintFile(path, o), 1);
    p->available = true;
    EXPECT_EQ(PrintFile(r.folder() + "/missing.prt", o), 2);
    p->failure = PrintFailure(482, "Paper jam");
    ws().LastOrientation = 1;
    EXPECT_EQ(PrintFile(path, o), 482);
    EXPECT_EQ(ws().LastOrientation, 0);
    EndProcessLog("Print", false);

    const auto rows = r.db().query("SELECT ErrLevel, ErrForm, ErrMessage FROM PrintErrLog ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[0].toString(), "E");
        EXPECT_EQ(row[1].toString(), "CRF");
    }
    EXPECT_TRUE(rows[1][2].toString().contains("missing.prt"));
    EXPECT_EQ(rows[2][2].toString(), QString("The following error occurred during print of document:\n\r\rPaper jam"));
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_TRUE(p->jobs.empty());
}

TEST(PrintFileJob, MixedFileGivesAPdfWithItsPagesAndOrientations) {
    test::TempReport r;
    setUpIdentity(r);
    setPrintQuality("True");
    const QString pdf = r.folder() + "/out.pdf";
    PrinterScope scope(std::make_shared<QtPrinter>(pdf));

    // A portrait worksheet of two pages and a landscape one appended, as the whole-report
    // print builds them; each body fills its layout's page.
    const QString path = PrintFilePath("Mixed");
    const int f = OpenPrintFile(path);
    SetPortraitLayout();
    int page = 0, lines = 999;
    for (int i = 1; i <= 150; ++i) {
        if (lines > ws().LinesPerPage) PrintPageHeader(f, "A-1", page, lines);
        PrintLine(f, TabLine().at(1, FormatLineNumber(i, 6)).at(130, RightAlignText(i * 1000, 8)).text());
        ++lines;
    }
    SetLandscapeLayout();
    page = 0;
    lines = 999;
    for (int i = 1; i <= 60; ++i) {
        if (lines > ws().LinesPerPage) PrintPageHeader(f, "A", page, lines);
        PrintLine(f, TabLine().at(1, FormatLineNumber(i, 6)).at(168, RightAlignText(i, 8)).text());
        ++lines;
    }
    ClosePrintFile(f);
    int o = 0;
    ASSERT_EQ(PrintFile(path, o), 0);
    EXPECT_EQ(o, 2);

    const QByteArray bytes = readBytes(r.folder() + "/out - Mixed.pdf");
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    // Each page object carries its own media box: portrait letter 612 x 792, landscape 792 x 612.
    QStringList boxes;
    const QRegularExpression pageObj(R"(/Type\s*/Page\b(?!s)[^>]*?/MediaBox\s*\[\s*0\s+0\s+(\d+)(?:\.\d*)?\s+(\d+)(?:\.\d*)?\s*\])");
    auto it = pageObj.globalMatch(QString::fromLatin1(bytes));
    while (it.hasNext()) {
        const auto m = it.next();
        boxes << m.captured(1) + "x" + m.captured(2);
    }
    EXPECT_EQ(text(boxes), text({"612x792", "612x792", "792x612"}));
    EXPECT_EQ(ws().LastOrientation, 0);
}
