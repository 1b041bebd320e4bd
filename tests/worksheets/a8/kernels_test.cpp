// The shared calculations of the A-8 worksheets, one table of cases per kernel with the
// worksheets side by side: the worked examples, the edge of each rule and the messages of
// missing lines with their counts.

#include "a8_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

const QString kNotice83 =
    "I|CRF|Per Federal Regulations, because the amount in column four on line 39 is either greater than or equal to "
    "2,080 -- or equal to zero -- the remainder of Worksheet A83p5 is not applicable.";

}  // namespace

TEST(A8Kernels, WeeksAndHalfTheAhsea) {
    // A row holds its description, the report's parts, the part calculated, its number of columns,
    // the setup, the expected cells by line, the expected messages in order and the error count. A
    // line's cells are joined with bars, so the column count must match the cells written in each
    // string.
    runKernelCases({
        {"A-8-3: 52 weeks; half of 25.555 is 12.7775, a half that rounds up; column 1 of line 10 unused",
         a83Parts(), "A83p1", 4,
         [](A8Report& r) {
             r.set("A83p1", 1, {{1, 52}});
             r.set("A83p1", 10, {{1, 99}, {2, 25.555}, {3, 18.5}, {4, 10.25}});
         },
         {{2, "780|Null|Null|Null"}, {11, "12.778|12.778|9.25|Null"}}, {}, 0},
        {"A-8-3: Null weeks and a Null AHSEA give Null", a83Parts(), "A83p1", 4,
         [](A8Report& r) {
             // An explicit Null must carry through as Null; a cell treated as zero would give 0
             // weeks' worth of hours instead.
             r.set("A83p1", 1, {{1, Value()}});
             r.set("A83p1", 10, {{2, 20}, {3, Value()}});
         },
         {{2, "Null|Null|Null|Null"}, {11, "10|10|Null|Null"}}, {}, 0},
        {"A-8-3: without line 2, line 1 is not looked for and line 11 is still worked out", a83Parts(), "A83p1", 4,
         [](A8Report& r) {
             r.remove("A83p1", 2);
             r.remove("A83p1", 1);
             r.set("A83p1", 10, {{2, 30}, {3, 20}});
         },
         {{11, "15|15|10|Null"}}, {"I|CRF|CALC_A83p1: No A83p1 record found with LineNum = 2."}, 1},
        {"A-8-3: lines 1 and 10 missing", a83Parts(), "A83p1", 4,
         [](A8Report& r) {
             r.set("A83p1", 2, {{1, 5}});
             r.remove("A83p1", 1);
             r.remove("A83p1", 10);
         },
         {{2, "0|Null|Null|Null"}, {11, "0|0|0|Null"}},
         {"I|CRF|CALC_A83p1: No A83p1 record found with LineNum = 1.",
          "I|CRF|CALC_A83p1: No A83p1 record found with LineNum = 10."},
         2},
        {"A-8-4: supervisors take the therapists' AHSEA of their credential, unrounded", a84Parts(), "A84p1", 8,
         [](A8Report& r) {
             r.set("A84p1", 1, {{1, 52}});
             r.set("A84p1", 8, {{1, 99}, {2, 99}, {3, 99}, {4, 25.125}, {5, 20}, {6, 10.5}, {7, 9}, {8, 8}});
         },
         {{2, "780|Null|Null|Null|Null|Null|Null|Null"}, {9, "12.5625|10|5.25|12.5625|10|5.25|Null|Null"}}, {}, 0},
        {"A-8-4: line 1 missing: line 2 stays 0, line 9 is worked out", a84Parts(), "A84p1", 8,
         [](A8Report& r) {
             r.remove("A84p1", 1);
             // Only column 4 is set, giving 1 in columns 1 and 4. The untouched columns 5 and 6
             // give 0, not Null, because a new report holds zeros there.
             r.set("A84p1", 8, {{4, 2}});
         },
         {{2, "0|Null|Null|Null|Null|Null|Null|Null"}, {9, "1|0|0|1|0|0|Null|Null"}},
         {"I|CRF|CALC_A84p1: No record found with LineNum = 1"}, 1},
        {"A-8-4: line 2 missing: line 1 is not looked for", a84Parts(), "A84p1", 8,
         [](A8Report& r) {
             r.remove("A84p1", 2);
             r.remove("A84p1", 1);
         },
         {}, {"I|CRF|CALC_A84p1: No record found with LineNum = 2"}, 1},
    });
}

TEST(A8Kernels, SalaryEquivalency) {
    auto a84 = [](double registeredTherapistHours) {
        // The hours are captured by value because the returned setup runs after the outer lambda
        // has ended.
        return [registeredTherapistHours](A8Report& r) {
            r.set("A84p1", 2, {{1, 780}});
            // H is columns 1 and 4 only. With 500 hours it is 600, so 15,500 / 600 = 25.8333 and
            // times 780 gives 20,150; the 50 aide hours at 10 then add 500 for 20,650.
            r.set("A84p1", 7, {{1, 100}, {4, registeredTherapistHours}, {7, 50}});
            r.set("A84p1", 8, {{1, 30}, {4, 25}, {7, 10}});
        };
    };
    auto a83 = [](double therapistHours) {
        return [therapistHours](A8Report& r) {
            r.set("A83p1", 2, {{1, 780}});
            r.set("A83p1", 9, {{1, 100}, {2, therapistHours}, {3, 200}, {4, 50}});
            r.set("A83p1", 10, {{1, 30.123}, {2, 25.555}, {3, 18.5}, {4, 10.25}});
        };
    };
    runKernelCases({
        {"A-8-3: H = 700 is not above M = 780: weighted, aides unrounded", a83Parts(), "A83p2", 1, a83(400),
         {{14, "3012"}, {15, "10222"}, {16, "3700"}, {17, "16934"}, {18, "512.5"}, {19, "17446.5"}, {20, "24.19"},
          {21, "18868"}, {22, "19380.5"}},
         {}, 0},
        {"A-8-3: H = 900 is above M: the total stands", a83Parts(), "A83p2", 1, a83(600),
         {{15, "15333"}, {17, "22045"}, {19, "22557.5"}, {20, "0"}, {21, "0"}, {22, "22557.5"}}, {}, 0},
        {"A-8-3: H equal to M is weighted", a83Parts(), "A83p2", 1, a83(480),
         {{17, "18978"}, {20, "24.33"}, {21, "18977"}, {22, "19489.5"}}, {}, 0},
        {"A-8-3: no core hours: rate 0, the aides alone", a83Parts(), "A83p2", 1,
         [](A8Report& r) {
             r.set("A83p1", 2, {{1, 780}});
             // Only aide hours are set, so H is 0 and the rate must come out as 0 instead of a
             // division by zero. What remains is 50 x 10.25 = 512.5.
             r.set("A83p1", 9, {{4, 50}});
             r.set("A83p1", 10, {{1, 30}, {4, 10.25}});
         },
         {{20, "0"}, {21, "0"}, {22, "512.5"}}, {}, 0},
        {"A-8-3: Part I line 9 missing: no allowances, line 10 not looked for", a83Parts(), "A83p2", 1,
         [&](A8Report& r) {
             a83(400)(r);
             r.remove("A83p1", 9);
             r.remove("A83p1", 10);
         },
         {{14, "0"}, {17, "0"}, {18, "0"}, {22, "0"}}, {"I|CRF|CALC_A83p2: No A83p1 record found with LineNum = 9"}, 1},
        {"A-8-3: its own lines 15 and 20 missing: the subtotal of what is stored, no rate", a83Parts(), "A83p2", 1,
         [&](A8Report& r) {
             a83(400)(r);
             r.remove("A83p2", 15);
             r.remove("A83p2", 20);
         },
         {{17, "6712"}, {21, "0"}, {22, "512.5"}},
         {"I|CRF|CALC_A83p2: No record found with LineNum = 15.", "I|CRF|CALC_A83p2: No record found with LineNum = 20"},
         2},
        {"A-8-4: H = 600 is not above 780: the weighted rate unrounded", a84Parts(), "A84p2", 1, a84(500),
         {{10, "3000"}, {13, "12500"}, {16, "15500"}, {17, "500"}, {18, "0"}, {19, "16000"}, {20, "25.8333333333333"},
          {21, "20150"}, {22, "20650"}},
         {}, 0},
        {"A-8-4: H = 800 is above 780: the total stands", a84Parts(), "A84p2", 1, a84(700),
         {{13, "17500"}, {16, "20500"}, {19, "21000"}, {20, "0"}, {21, "0"}, {22, "21000"}}, {}, 0},
        {"A-8-4: 200.5 rounds to 201", a84Parts(), "A84p2", 1,
         [](A8Report& r) {
             // 10 x 20.05 = 200.5, a half that must go up to a whole dollar.
             r.set("A84p1", 7, {{1, 10}});
             r.set("A84p1", 8, {{1, 20.05}});
         }, {{10, "201"}}, {}, 0},
        {"A-8-4: Part I line 7 missing: no hours", a84Parts(), "A84p2", 1,
         [&](A8Report& r) {
             a84(500)(r);
             r.remove("A84p1", 7);
         },
         {{10, "0"}, {16, "0"}, {19, "0"}, {22, "0"}}, {"I|CRF|CALC_A84p2: No A84p1 record found with LineNum = 7"}, 1},
    });
}

// Days times the travel allowance of Part I, plus days times the expense rate, each product
// rounded to whole dollars before it is added.
TEST(A8Kernels, ProviderSiteTravel) {
    auto a83 = [](A8Report& r) {
        r.set("A83p1", 3, {{1, 100}});
        r.set("A83p1", 4, {{1, 50}});
        r.set("A83p1", 7, {{1, 0.35}});
        // 100 x 12.778 = 1,277.8 and 50 x 9.25 = 462.5 come from columns 2 and 3; the 999 in
        // column 1 must not be read.
        r.set("A83p1", 11, {{1, 999}, {2, 12.778}, {3, 9.25}});
    };
    runKernelCases({
        {"A-8-3: 462.5 and 150 x 0.35 = 52.5 round away from zero", a83Parts(), "A83p3", 1, a83,
         {{23, "1278"}, {24, "463"}, {25, "1741"}, {26, "53"}, {27, "1794"}}, {}, 0},
        {"A-8-3: Part I line 11 missing: the expense alone", a83Parts(), "A83p3", 1,
         [&](A8Report& r) {
             a83(r);
             r.remove("A83p1", 11);
         },
         {{23, "0"}, {25, "0"}, {26, "53"}, {27, "53"}}, {"I|CRF|CALC_A83p3: No A83p1 record found with LineNum = 11"},
         1},
        {"A-8-4: 125.625 rounds to 126; the expense of 10 days", a84Parts(), "A84p3", 1,
         [](A8Report& r) {
             r.set("A84p1", 3, {{1, 10}});
             r.set("A84p1", 6, {{1, 12.5}});
             r.set("A84p1", 9, {{1, 99}, {4, 12.5625}});
         },
         {{23, "126"}, {24, "0"}, {25, "0"}, {26, "126"}, {27, "125"}, {28, "251"}}, {}, 0},
        {"A-8-4: 50.5 rounds to 51; a missing line adds nothing to the subtotal", a84Parts(), "A84p3", 1,
         [](A8Report& r) {
             r.set("A84p1", 3, {{1, 10}});
             r.set("A84p1", 4, {{1, 4}});
             r.set("A84p1", 9, {{4, 12.5625}, {5, 12.625}});
             r.remove("A84p3", 23);
         },
         {{24, "51"}, {26, "51"}, {28, "51"}}, {"I|CRF|CALC_A84p3: No record found with LineNum = 23"}, 1},
    });
}

// The overtime rate is 1.5 times the AHSEA. The work year is shared out by each column's part of
// the hours and priced at the AHSEA to give a limit; the allowance is the lesser of overtime pay
// and limit, less the hours at the plain AHSEA.
TEST(A8Kernels, Overtime) {
    auto a84Example = [](A8Report& r) {
        r.set("A84p4", 29, {{1, 100}, {2, 50}, {3, 0}, {4, 30}, {5, 20}});
        // Columns 4 to 8 feed columns 1 to 5 of Part IV. For the first, 25.5 x 1.5 = 38.25 becomes
        // 38, 100 x 38 = 3,800 is under the limit of 1,040 x 25.5 = 26,520, and less 2,550 leaves
        // 1,250.
        r.set("A84p1", 8, {{1, 99}, {4, 25.5}, {5, 22}, {6, 18.4}, {7, 10}, {8, 8}});
    };
    auto a83 = [](double h1, double h2, double h3, double a1, double a2, double a3) {
        return [=](A8Report& r) {
            r.set("A83p5", 39, {{1, h1}, {2, h2}, {3, h3}});
            // AHSEA columns 2 to 4 feed overtime columns 1 to 3, with 99 as a decoy in column 1.
            r.set("A83p1", 10, {{1, 99}, {2, a1}, {3, a2}, {4, a3}});
        };
    };
    runKernelCases({
        {"A-8-3: the worked example", a83Parts(), "A83p5", 4, a83(100, 50, 50, 20, 10, 8),
         {{39, "100|50|50|200"},
          {40, "30|15|12|Null"},
          {41, "3000|750|600|Null"},
          {42, "0.5|0.25|0.25|1"},
          {43, "1040|520|520|2080"},
          {44, "20|10|8|Null"},
          {45, "20800|5200|4160|Null"},
          {46, "3000|750|600|Null"},
          {47, "2000|500|400|Null"},
          {48, "1000|250|200|1450"}},
         {}, 0},
        {"A-8-3: a rate of 31.9995 rounds to 32; six-decimal shares", a83Parts(), "A83p5", 4,
         a83(1000, 500, 0, 21.333, 0, 0),
         {{40, "32|0|0|Null"},
          {42, "0.666667|0.333333|0|1"},
          {43, "1386.67|693.33|0|2080"},
          {45, "29582|0|0|Null"},
          {46, "29582|0|0|Null"},
          {47, "21333|0|0|Null"},
          {48, "8249|0|0|8249"}},
         {}, 0},
        {"A-8-3: a work year below the hours gives negative allowances", a83Parts(), "A83p5", 4,
         [&](A8Report& r) {
             a83(100, 50, 50, 20, 10, 8)(r);
             r.set("A83p5", 43, {{4, 100}});
         },
         {{43, "50|25|25|100"}, {46, "1000|250|200|Null"}, {48, "-1000|-250|-200|-1450"}}, {}, 0},
        {"A-8-3: 2,080 hours: the notice, not counted, and nothing from an earlier run", a83Parts(), "A83p5", 4,
         [&](A8Report& r) {
             a83(2000, 80, 0, 20, 10, 8)(r);
             // These 7s play the part of old results: when the hours reach 2,080 the lines must be
             // reset to 0, not merely left alone.
             r.set("A83p5", 48, {{1, 7}, {4, 7}});
             r.set("A83p5", 41, {{2, 7}});
         },
         {{39, "2000|80|0|2080"}, {41, "0|0|0|Null"}, {43, "0|0|0|2080"}, {48, "0|0|0|0"}}, {kNotice83}, 0},
        {"A-8-3: 2,079.99 hours are worked out", a83Parts(), "A83p5", 4, a83(2079.99, 0, 0, 20, 0, 0),
         {{42, "1|0|0|1"}, {43, "2080|0|0|2080"}, {45, "41600|0|0|Null"}}, {}, 0},
        {"A-8-3: no hours in a new report", a83Parts(), "A83p5", 4, [](A8Report&) {}, {{48, "0|0|0|0"}}, {kNotice83}, 0},
        {"A-8-3: line 39 missing: its message, then the notice", a83Parts(), "A83p5", 4,
         [](A8Report& r) { r.remove("A83p5", 39); }, {},
         {"I|CRF|CALC_A83p5: No record found with LineNum = 39", kNotice83}, 1},
        {"A-8-4: the worked example, whole-dollar rates and percentages", a84Parts(), "A84p4", 6, a84Example,
         {{29, "100|50|0|30|20|200"},
          {30, "38|33|28|15|12|Null"},
          {31, "3800|1650|0|450|240|Null"},
          {32, "50|25|0|15|10|100"},
          {33, "1040|520|0|312|208|2080"},
          {34, "25.5|22|18.4|10|8|Null"},
          {35, "26520|11440|0|3120|1664|Null"},
          {36, "3800|1650|0|450|240|Null"},
          {37, "2550|1100|0|300|160|Null"},
          {38, "1250|550|0|150|80|2030"}},
         {}, 0},
        {"A-8-4: a work year of 150 gives negative allowances", a84Parts(), "A84p4", 6,
         [&](A8Report& r) {
             a84Example(r);
             // 50% of 150 is 75 hours, and 75 x 25.5 = 1,912.5 rounds to 1,913; less 2,550 that
             // leaves -637.
             r.set("A84p4", 33, {{6, 150}});
         },
         {{33, "75|37.5|0|22.5|15|150"}, {35, "1913|825|0|225|120|Null"}, {38, "-637|-275|0|-75|-40|-1027"}}, {}, 0},
        {"A-8-4: an AHSEA of 11 gives a rate of 17", a84Parts(), "A84p4", 6,
         [](A8Report& r) {
             r.set("A84p4", 29, {{1, 10}});
             // 11 x 1.5 = 16.5 rounds up to 17.
             r.set("A84p1", 8, {{4, 11}});
         },
         {{30, "17|0|0|0|0|Null"}}, {}, 0},
        {"A-8-4: 2,080 hours: line 38 is 0, silently, and nothing from an earlier run", a84Parts(), "A84p4", 6,
         [&](A8Report& r) {
             a84Example(r);
             r.set("A84p4", 29, {{1, 2000}, {2, 80}, {3, 0}, {4, 0}, {5, 0}});
             r.set("A84p4", 30, {{1, 7}});
         },
         {{29, "2000|80|0|0|0|2080"}, {30, "0|0|0|0|0|Null"}, {32, "0|0|0|0|0|0"}, {38, "0|0|0|0|0|0"}}, {}, 0},
        {"A-8-4: line 33 missing: no limit, the allowance is less the included portion", a84Parts(), "A84p4", 6,
         [&](A8Report& r) {
             a84Example(r);
             // With no work year the limit is 0, and 0 is still the lesser amount, so each
             // allowance becomes minus its included portion.
             r.remove("A84p4", 33);
         },
         {{35, "0|0|0|0|0|Null"}, {36, "0|0|0|0|0|Null"}, {38, "-2550|-1100|0|-300|-160|-4110"}},
         {"I|CRF|CALC_A84p4: No record found with LineNum = 33"}, 1},
    });
}

// The allowances are added up and compared with the cost; only a cost above the total leaves an
// excess, otherwise the result is 0.
TEST(A8Kernels, LimitationAndExcess) {
    auto a84 = [](double cost) {
        return [cost](A8Report& r) {
            r.set("A84p2", 22, {{1, 20650}});
            r.set("A84p3", 28, {{1, 3400}});
            // The overtime total sits in the last column, 6; the 9 in column 1 would give a total
            // of 24,859 instead of 26,880.
            r.set("A84p4", 38, {{1, 9}, {6, 2030}});
            r.set("A84p5", 42, {{1, 500}});
            r.set("A84p5", 43, {{1, 300}});
            r.set("A84p5", 45, {{1, cost}});
        };
    };
    auto a83 = [](double cost) {
        return [cost](A8Report& r) {
            r.set("A83p2", 22, {{1, 50000}});
            r.set("A83p3", 27, {{1, 3000}});
            r.set("A83p5", 48, {{1, 9}, {4, 1450}});
            // The 777 must be overwritten with 0 and stay out of the total, which is 50,000 +
            // 3,000 + 1,450 + 2,000.50 + 500.25 = 56,950.75.
            r.set("A83p6", 51, {{1, 777}});
            r.set("A83p6", 53, {{1, 2000.5}});
            r.set("A83p6", 54, {{1, 500.25}});
            r.set("A83p6", 56, {{1, cost}});
        };
    };
    runKernelCases({
        {"A-8-3: the excess over 56,950.75; line 51 always 0", a83Parts(), "A83p6", 1, a83(60000),
         {{49, "50000"}, {50, "3000"}, {51, "0"}, {52, "1450"}, {53, "2000.5"}, {54, "500.25"}, {55, "56950.75"},
          {56, "60000"}, {57, "3049.25"}},
         {}, 0},
        {"A-8-3: a cost below the allowance", a83Parts(), "A83p6", 1, a83(50000), {{57, "0"}}, {}, 0},
        {"A-8-3: a cost equal to the allowance", a83Parts(), "A83p6", 1, a83(56950.75), {{57, "0"}}, {}, 0},
        {"A-8-3: Part II line 22 and its own line 55 missing", a83Parts(), "A83p6", 1,
         [&](A8Report& r) {
             a83(60000)(r);
             r.remove("A83p2", 22);
             r.remove("A83p6", 55);
         },
         {{49, "0"}, {57, "53049.25"}},
         {"I|CRF|CALC_A83p6: No A83p2 record found with LineNum = 22", "I|CRF|CALC_A83p6: No record found with LineNum = 55"},
         2},
        {"A-8-4: the excess over 26,880", a84Parts(), "A84p5", 1, a84(30000),
         {{39, "20650"}, {40, "3400"}, {41, "2030"}, {42, "500"}, {43, "300"}, {44, "26880"}, {45, "30000"}, {46, "3120"}},
         {}, 0},
        {"A-8-4: a cost below the allowance", a84Parts(), "A84p5", 1, a84(20000), {{46, "0"}}, {}, 0},
        {"A-8-4: Part II line 22 and its own line 44 missing: the total counts as 0", a84Parts(), "A84p5", 1,
         [&](A8Report& r) {
             a84(30000)(r);
             r.remove("A84p2", 22);
             r.remove("A84p5", 44);
         },
         {{39, "0"}, {46, "30000"}},
         {"I|CRF|CALC_A84p5: No A84p2 record found with LineNum = 22", "I|CRF|CALC_A84p5: No record found with LineNum = 44"},
         2},
        // 20,650 + 3,400 + 2,030 - 30,000 + 300 = -3,620; with no cost line there is no cost to
        // exceed it, and the missing entry line is not reported.
        {"A-8-4: its cost line missing under a negative allowance", a84Parts(), "A84p5", 1,
         [&](A8Report& r) {
             a84(30000)(r);
             // If the missing cost were simply taken as 0, 0 less -3,620 would give a false excess
             // of 3,620.
             r.set("A84p5", 42, {{1, -30000}});
             r.remove("A84p5", 45);
         },
         {{44, "-3620"}, {46, "0"}}, {}, 0},
    });
}

// A part rebuilt alone can leave its sibling missing: the part says so and waits, and the
// calculation goes on.
TEST(A8Kernels, AMissingSiblingTableIsPassedOver) {
    A8Report r(a83Parts());
    // The 5 is a marker: it must still be there at the end, which shows that the part was left
    // before it cleared its own lines.
    r.set("A83p2", 22, {{1, 5}});
    r.db().dropTable("A83p1");
    EXPECT_EQ(r.calc("A83p2"),
              (std::vector<QString>{"W|A83p2|Worksheet A83p2 was not calculated: table A83p1 is not in this report file.  "
                                    "Rebuild A83p1 and calculate again."}));
    // The skipped part counts as one error even though its message is marked W.
    EXPECT_EQ(r.calcErrors("A83p2"), 1);
    EXPECT_EQ(r.cell("A83p2", 22).debugText(), "5");
}
