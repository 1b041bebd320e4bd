/*
 * Compares the text helpers of the ECR build with literal expected strings, from single field
 * values up to whole file names and worksheet ids. Most tests pass their input straight to a
 * function; the first names test instead sets the provider number and fiscal year end in the
 * shared working state, from which the names are then built. The path test builds on the same
 * naming rule, since a chosen path also decides where the print-image file goes.
 */
#include "core/line_key.h"
#include "ecr/ecr_format.h"
#include "ecr/ecr_names.h"
#include "ecr/ecr_records.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace brevane::test {

namespace {

using db::Value;

// One call of FormatEcrField and its result. The code holds a letter, a width and, for some, a
// number of decimals: "F16.2" fills 16 characters with two decimals.
struct FieldCase {
    Value value;
    const char* code;
    char pad;
    // Zero is judged after rounding, so 0.004 under F16.2 becomes 16 blanks. A zero pad overrides
    // the flag: 0.004 under F6.2 still gives "000.00".
    bool blankWhenZero;
    QString expected;
};

// Spells out the padding as a count, so that it can be checked against the width: 13 blanks and
// the three characters of "-55" make the 16 of I16.
QString blanks(int n) { return QString(n, ' '); }

}  // namespace

TEST(EcrFormat, FieldsFollowTheirLetterWidthPadAndBlankWhenZeroRules) {
    // Some rows guard results that plain arithmetic would miss. 2.675 is stored slightly below its
    // decimal value yet must give 2.68, and -0.004 must not keep a minus sign once it rounds to
    // .00. J7 is the year and the day of the year, so 1 October 2012, in a leap year, is 2012275.
    // An empty value gives blanks there, but text that is no date gives zeros.
    const FieldCase cases[] = {
        // I: the integer part, no rounding, the rightmost w characters.
        {Value(-55), "I16", ' ', false, blanks(13) + "-55"},
        {Value(1234.99), "I16", ' ', false, blanks(12) + "1234"},
        {Value(-1234.99), "I16", ' ', false, blanks(11) + "-1234"},
        {Value(0), "I3", ' ', true, blanks(3)},
        {Value(0), "I3", ' ', false, "  0"},
        {Value(0.4), "I16", ' ', false, blanks(15) + "0"},
        {Value(123456), "I6", '0', false, "123456"},
        {Value(4), "I3", '0', false, "004"},
        {Value(1234567), "I3", ' ', false, "567"},
        {Value("12abc"), "I4", ' ', false, "  12"},
        {Value("abc"), "I4", ' ', false, "   0"},
        // A text with a power of ten reads as the whole number it writes.
        {Value("2.5E+3"), "I16", ' ', false, blanks(12) + "2500"},
        {Value("1e-05"), "F16.2", ' ', false, blanks(13) + ".00"},
        {Value(), "I6", '0', false, "000000"},
        // F: rounded half away from zero, no integer digit for a whole part of 0.
        {Value(0.5), "F16.2", ' ', false, blanks(13) + ".50"},
        {Value(1234.5), "F16.2", ' ', false, blanks(9) + "1234.50"},
        {Value(-5.5), "F16.2", ' ', false, blanks(11) + "-5.50"},
        {Value(0.004), "F16.2", ' ', true, blanks(16)},
        {Value(0.004), "F16.2", ' ', false, blanks(13) + ".00"},
        {Value(-0.004), "F16.2", ' ', false, blanks(13) + ".00"},
        {Value(0.12345), "F16.3", ' ', false, blanks(12) + ".123"},
        {Value(0.0005), "F16.3", ' ', false, blanks(12) + ".001"},
        {Value(2.675), "F16.2", ' ', false, blanks(12) + "2.68"},
        {Value(0.004), "F6.2", '0', true, "000.00"},
        {Value(0), "F5", ' ', false, "    0"},
        {Value(4.01), "f16.2", ' ', false, blanks(12) + "4.01"},
        // C: upper case, padded or cut on the right.
        {Value("Accum"), "C10", ' ', false, "ACCUM" + blanks(5)},
        {Value(QString(40, 'x')), "C36", ' ', false, QString(36, 'X')},
        {Value(), "C36", ' ', false, blanks(36)},
        // D and J: dates.
        {Value(QDate(2005, 3, 31)), "D10", ' ', false, "03/31/2005"},
        {Value("3/1/2005"), "D10", ' ', false, "03/01/2005"},
        {Value(QDate(2012, 10, 1)), "J7", ' ', false, "2012275"},
        {Value(QDate(2004, 12, 31)), "J7", ' ', false, "2004366"},
        {Value("no date"), "J7", ' ', false, "0000000"},
        {Value(), "J7", ' ', false, blanks(7)},
        // Any other letter gives nothing.
        {Value(5), "X5", ' ', false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatEcrField(c.value, c.code, QChar::fromLatin1(c.pad), c.blankWhenZero), c.expected)
            << c.code << " of " << c.value.debugText().toStdString();
}

// The result is five characters: the line right-aligned in three, then the hundredths
// right-aligned in two, blank when there are none. So 17.1 has subscript 10, while 4.01 has " 1".
TEST(EcrFormat, LinesSplitIntoNumberAndSubscriptWithoutBinaryFractions) {
    EXPECT_EQ(EcrLineAndSubscript(lineKey(4.01)), "  4 1");
    EXPECT_EQ(EcrLineAndSubscript(lineKey(4.00)), "  4  ");
    EXPECT_EQ(EcrLineAndSubscript(lineKey(17.1)), " 1710");
    EXPECT_EQ(EcrLineAndSubscript(lineKey(3.5)), "  350");
    EXPECT_EQ(EcrLineAndSubscript(lineKey(101)), "101  ");
    // 0.29 * 100 is 28.999... in binary.
    EXPECT_EQ(EcrLineAndSubscript(lineKey(29.29)), " 2929");
    // Just the named character goes; the closing parenthesis stays.
    EXPECT_EQ(RemoveCharacter("(Accum)", QLatin1Char('(')), "Accum)");
}

TEST(EcrFormat, EmptyCellsAreBlankTextOrExactlyZero) {
    EXPECT_TRUE(IsEmptyEcrCell(Value()));
    EXPECT_TRUE(IsEmptyEcrCell(Value("  ")));
    EXPECT_TRUE(IsEmptyEcrCell(Value(0.0)));
    EXPECT_TRUE(IsEmptyEcrCell(Value(" 0 ")));
    EXPECT_FALSE(IsEmptyEcrCell(Value(0.4)));
    // The number 0.0 and the text " 0 " count as empty, but the text "0.0" does not, so text must
    // not simply be converted to a number here.
    EXPECT_FALSE(IsEmptyEcrCell(Value("0.0")));
}

TEST(EcrFormat, AccentedLettersLoseTheirAccentsAndOtherCharactersAreFound) {
    char32_t bad = 0;
    EXPECT_EQ(EcrAscii(QString::fromUtf8("CLÍNICA SAN JOSÉ"), &bad), "CLINICA SAN JOSE");
    EXPECT_EQ(bad, 0u);
    EcrAscii(QString::fromUtf8("EUROS €5"), &bad);
    EXPECT_EQ(bad, 0x20ACu);
    // Unlike É, Ø has no Unicode decomposition into a base letter and an accent, so it is reported
    // instead of becoming O.
    EcrAscii(QString::fromUtf8("SMØRBRØD"), &bad);
    EXPECT_EQ(bad, 0xD8u);
    // A character beyond the basic plane is found whole, and named by its whole code.
    EcrAscii(QString::fromUtf8("JOS\u00c9 \U0001F600"), &bad);
    // QString holds this character as two surrogates; looking at one unit at a time would report
    // half of it.
    EXPECT_EQ(bad, 0x1F600u);
    EXPECT_EQ(EcrCharacterInMessage(0x1F600), QString::fromUtf8("the character \"\U0001F600\" (U+1F600)"));
    EXPECT_EQ(EcrCharacterInMessage(0x200F), "an invisible character (U+200F)");
}

TEST(EcrNamesTest, NamesComeFromTheProviderNumberAndTheFiscalYearEnd) {
    ServicesScope scope;
    // The working state is shared, so the test starts from a default one and puts a default one
    // back at its end.
    ws() = WorkingState{};
    ws().ProviderNumber = "12-3456";
    ws().FiscalYearEnd = QDate(2005, 3, 31);
    const EcrNames n = EcrNamesOfReport();
    // The hyphen is dropped, and the extension is the last two digits of the year end followed by
    // a letter.
    EXPECT_EQ(n.proposal(), "CM123456.05A");
    EXPECT_EQ(n.filter(), "ECR files (CM123456.05*)");
    EXPECT_TRUE(n.isGovernmentName("cm123456.05b"));
    for (const char* wrong : {"CM123456.05", "CM123456.05AB", "CM123456.051", "CM654321.05A"})
        EXPECT_FALSE(n.isGovernmentName(wrong)) << wrong;
    // PI takes the place of the first two characters, except in a name as short as X.DAT, where it
    // goes in front.
    EXPECT_EQ(PrintImageName("CM123456.05A"), "PI123456.05A");
    EXPECT_EQ(PrintImageName("X.DAT"), "PIX.DAT");
    EXPECT_EQ(PrintImageName("MYFILE.05A"), "PIFILE.05A");
    // The folder bears the same name as the file to show that only the last part of the path
    // changes.
    EXPECT_EQ(PrintImagePath("/data/CM123456.05A/CM123456.05A"), "/data/CM123456.05A/PI123456.05A");

    // Without its hyphen the number gives an empty stem, though the digits are the same.
    ws().ProviderNumber = "123456";
    EXPECT_TRUE(EcrNamesOfReport().stem.isEmpty());
    ws() = WorkingState{};
}

TEST(EcrNamesTest, NamesThatWouldOverwriteTheReportOrTheEcrFileAreRefused) {
    EXPECT_TRUE(EcrPathRefusal("/r/CM123456.05A", "/r/Report.CRF").isEmpty());
    EXPECT_FALSE(EcrPathRefusal("/r/Report.CRF", "/r/Report.CRF").isEmpty());
    // Not the open report, yet refused for its extension, in lower case too.
    EXPECT_FALSE(EcrPathRefusal("/r/other.crf", "/r/Report.CRF").isEmpty());
    EXPECT_FALSE(EcrPathRefusal("/r/SUBMIT", "/r/SUBMIT").isEmpty());
    // The print-image name of this file would be the same name, so the two would overwrite each
    // other.
    EXPECT_FALSE(EcrPathRefusal("/r/PI123456.05A", "/r/Report.CRF").isEmpty());
    EXPECT_TRUE(EcrPathRefusal("/r/X.DAT", "/r/Report.CRF").isEmpty());
    // The S print of the build itself is written as SS + the provider number + ".prt".
    EXPECT_EQ(EcrPathRefusal("/r/SS123456.prt", "/r/Report.CRF"),
              "SS123456.prt is the name of a print file.  The ECR file cannot take it: choose another name.");
    EXPECT_FALSE(EcrPathRefusal("/r/CM123456.PRT", "/r/Report.CRF").isEmpty());
    // The print-image file's path counts for the seal's limit too: "PI" before a name that
    // begins with a dot makes it two characters longer than the ECR file's.
    const QString folder = "/" + QString(241, 'f');
    // Two slashes, 241 letters and the six characters of .A.DAT make 249, the limit itself; the
    // message expected below relies on this count.
    ASSERT_EQ((folder + "/.A.DAT").size(), 249);
    EXPECT_EQ(EcrPathRefusal(folder + "/.A.DAT", "/r/Report.CRF"),
              "The path of its print-image file, " + folder + "/PI.A.DAT, is 251 characters long, and the "
              "finger-print routine that seals it takes at most 249.  Choose a folder with a shorter path, or a "
              "shorter name.");
    // Also 249 characters, but here PI replaces CM, so the print-image path is no longer and
    // passes.
    EXPECT_TRUE(EcrPathRefusal(folder + "/CM.DAT", "/r/Report.CRF").isEmpty());
}

TEST(EcrDispatch, EachWorksheetWithRecordsHasItsIdAndOthersHaveNone) {
    // A null id means that no entry may be found. The lower-case "a31pa" shows that the lookup
    // ignores case.
    const std::pair<const char*, const char*> cases[] = {
        {"A", "A000000"},     {"A1", "A100010"},   {"A3", "A300000"}, {"a31pa", "A31000A"}, {"A31pB", "A31000B"},
        {"A31pC", "A31000C"}, {"A82", "A820"},     {"S1", "S100000"}, {"B", "B000000"},     {"B1", "B100000"},
        {"C", "C000000"},     {"D", "D000000"},    {"G", "G000000"},  {"Sp1", "S000001"},   {"Sp3", "S000003"},
        {"Sp4", "S000004"},   {"Sp2", nullptr},    {"A83p1", nullptr}, {"A84p1", nullptr},  {"A85p1O", nullptr},
        {"CostCenters", nullptr},
    };
    for (const auto& [item, id] : cases) {
        const EcrWorksheetEntry* e = FindEcrWorksheet(item);
        if (!id) {
            EXPECT_EQ(e, nullptr) << item;
        } else {
            // Stops the test on a null entry, which the next line would dereference.
            ASSERT_NE(e, nullptr) << item;
            EXPECT_STREQ(e->id, id) << item;
        }
    }
}

}  // namespace brevane::test
