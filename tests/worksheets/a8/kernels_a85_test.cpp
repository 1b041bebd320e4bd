// The calculations of worksheet A-8-5, part by part: the worked examples for the
// occupational and the respiratory letter, the respiratory rules, the sub-lines of the
// SNF-based home health agencies, the marked lines, and the messages with their counts.

#include "a85_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

const char* kP1 = "A85p1O";

// Part II's worked example: 52 weeks (line 2 = 780), hours and AHSEA of the five categories.
std::function<void(A85Report&)> salaryExample(const QString& letter, std::vector<double> hours = {100, 500, 100, 200, 40}) {
    // Captures by value because hours is a parameter that is gone once salaryExample returns,
    // while the function runs later, inside runA85Cases. The loop reads hours[0] to hours[4], so a
    // list passed in must hold five numbers.
    return [letter, hours](A85Report& r) {
        const QString p1 = "A85p1" + letter;
        r.set(p1, 2, {{1, 780}});
        const double ahsea[] = {40, 38.5, 25.25, 12.10, 9.75};
        for (int c = 1; c <= 5; ++c) {
            r.set(p1, 9, {{c, hours[c - 1]}});
            r.set(p1, 10, {{c, ahsea[c - 1]}});
        }
    };
}

// The logged entry in the "level|form|text" shape of A8Report::calc. The whole string is compared,
// so the double spaces between the sentences count.
QString dataEntry(const QString& letter) {
    return "E|CRF|The number of hours in Worksheet A85p1" + letter +
           ", row 9, columns 1, 2 and 3 sum up to zero hours.  Please enter hours in either column 1, 2 or 3 or set "
           "the number of weeks worked on row 1 to zero.";
}

}  // namespace

TEST(A85Kernels, GeneralInformation) {
    runA85Cases({
        {"52 weeks; half the therapists' AHSEA for supervisors and therapists, halves rounding away", kP1, 5, {},
         [](A85Report& r) {
             r.set(kP1, 1, {{1, 52}});
             r.set(kP1, 10, {{1, 99}, {2, 41.25}, {3, 30.01}, {4, 7}, {5, 8}});
         },
         {{2, "780|Null|Null|Null|Null"}, {11, "20.63|20.63|15.01|Null|Null"}}, {}, 0},
        {"Null weeks and a Null AHSEA give Null, without a message", kP1, 5, {},
         [](A85Report& r) {
             r.set(kP1, 1, {{1, Value()}});
             r.set(kP1, 10, {{2, Value()}});
         },
         {{2, "Null|Null|Null|Null|Null"}, {11, "Null|Null|0|Null|Null"}}, {}, 0},
        {"without line 2, line 1 is not looked for and line 11 is still worked out", kP1, 5, {},
         [](A85Report& r) {
             r.remove(kP1, 2);
             r.remove(kP1, 1);
             r.set(kP1, 10, {{2, 30}, {3, 20}});
         },
         {{11, "15|15|10|Null|Null"}}, {"I|CRF|CALC_A85p1O: No record found with LineNum=2."}, 1},
    });
}

TEST(A85Kernels, SalaryEquivalency) {
    runA85Cases({
        {"O: the worked example, weighted (700 hours below 780), trainees in no total", "A85p2O", 1, {},
         salaryExample("O"),
         {{14, "4000"}, {15, "19250"}, {16, "2525"}, {17, "25775"}, {18, "2420"}, {19, "390"}, {20, "28195"},
          {21, "36.82"}, {22, "28719.6"}, {23, "31139.6"}},
         {}, 0},
        {"R: assistants in no total, trainees with the aides, 600 hours weighed", "A85p2R", 1, {}, salaryExample("R"),
         {{14, "4000"}, {15, "19250"}, {16, "2525"}, {17, "23250"}, {18, "2420"}, {19, "390"}, {20, "26060"},
          {21, "38.75"}, {22, "30225"}, {23, "33035"}},
         {}, 0},
        {"O: hours equal to line 2 are not weighed", "A85p2O", 1, {}, salaryExample("O", {100, 580, 100, 0, 0}),
         {{17, "28855"}, {20, "28855"}, {21, "0"}, {22, "0"}, {23, "28855"}}, {}, 0},
        {"O: weeks and no hours: the data-entry message, lines 21 to 23 at 0", "A85p2O", 1, {},
         salaryExample("O", {0, 0, 0, 200, 40}), {{20, "2420"}, {21, "0"}, {22, "0"}, {23, "0"}}, {dataEntry("O")}, 1},
        {"R: weeks and no supervisor or therapist hours: the same message, no division by zero", "A85p2R", 1, {},
         salaryExample("R", {0, 0, 100, 200, 40}), {{20, "2810"}, {21, "0"}, {22, "0"}, {23, "0"}}, {dataEntry("R")},
         1},
        {"O: no weeks and no hours: nothing to weigh, no message", "A85p2O", 1, {},
         [](A85Report& r) {
             salaryExample("O", {0, 0, 0, 200, 40})(r);
             r.set("A85p1O", 2, {{1, 0}});
         },
         {{21, "0"}, {22, "0"}, {23, "2420"}}, {}, 0},
        {"O: without line 22, lines 21 and 23 are still written", "A85p2O", 1, {},
         [](A85Report& r) {
             salaryExample("O")(r);
             r.remove("A85p2O", 22);
         },
         {{21, "36.82"}, {23, "31139.6"}}, {"I|CRF|CALC_A85p2O: No record found with LineNum=22."}, 1},
        {"R: lines missing are named in line order, the assistants' line 16 before the subtotal's 17", "A85p2R", 1, {},
         [](A85Report& r) {
             salaryExample("R")(r);
             r.remove("A85p2R", 16);
             r.remove("A85p2R", 17);
         },
         {{20, "26060"}, {21, "38.75"}, {23, "33035"}},
         {"I|CRF|CALC_A85p2R: No record found with LineNum=16.", "I|CRF|CALC_A85p2R: No record found with LineNum=17."},
         2},
    });
}

TEST(A85Kernels, ProviderSiteTravel) {
    // Days 10 and 6, expense rate 5.50, 0.45 a mile, AHSEA 30 and 20, allowance 12.25 and 8.50,
    // travel hours 3, 4, 5 and miles 100, 50, 30; lines 33 and 35 chosen.
    auto entries = [](const QString& letter) {
        return [letter](A85Report& r) {
            const QString p1 = "A85p1" + letter, p3 = "A85p3" + letter;
            r.set(p1, 3, {{1, 10}});
            r.set(p1, 4, {{1, 6}});
            r.set(p1, 7, {{1, 5.5}});
            r.set(p1, 8, {{1, 0.45}});
            r.set(p1, 10, {{2, 30}, {3, 20}});
            r.set(p1, 11, {{2, 12.25}, {3, 8.5}});
            r.set(p1, 12, {{1, 3}, {2, 4}, {3, 5}});
            r.set(p1, 13, {{1, 100}, {2, 50}, {3, 30}});
            r.mark(p3, 33);
            r.mark(p3, 35);
        };
    };
    runA85Cases({
        {"O: 10 days x 12.25 = 122.5 gives 123; both chosen lines carry their amounts", "A85p3O", 1, {}, entries("O"),
         {{24, "123"}, {25, "51"}, {26, "174"}, {27, "88"}, {28, "262"}, {29, "210"}, {30, "100"}, {31, "310"},
          {32, "81"}, {33, "262"}, {34, "0"}, {35, "391"}},
         {}, 0},
        {"R: the assistants leave the allowance, the expense and the miles; line 30 is still shown", "A85p3R", 1, {},
         entries("R"),
         {{24, "123"}, {25, "0"}, {26, "123"}, {27, "55"}, {28, "178"}, {29, "210"}, {30, "100"}, {31, "210"},
          {32, "68"}, {33, "178"}, {34, "0"}, {35, "278"}},
         {}, 0},
        {"a blank before the mark is no mark; without Part I line 11 the allowances are 0", "A85p3O", 1, {},
         [](A85Report& r) {
             r.set("A85p1O", 3, {{1, 10}});
             r.set("A85p1O", 4, {{1, 6}});
             r.set("A85p1O", 7, {{1, 1}});
             r.remove("A85p1O", 11);
             r.label("A85p3O", 33, " *Standard Travel Allowance and Standard Travel Expense");
         },
         {{24, "0"}, {25, "0"}, {27, "16"}, {28, "16"}, {33, "0"}},
         {"I|CRF|CALC_A85p3O: No A85p1O record found with LineNum = 11"}, 1},
    });
}

TEST(A85Kernels, OffSiteTravelBySnfAgency) {
    // Visits 7, 3, 4 (group 5) and 2, 1, 0 (group 6) for the line and agencies 37.01, 37.02.
    auto entries = [](const QString& letter) {
        return [letter](A85Report& r) {
            const QString p1 = "A85p1" + letter;
            r.set(p1, 5, {{1, 7}});
            r.set(p1, 5.01, {{1, 3}});
            r.set(p1, 5.02, {{1, 4}});
            r.set(p1, 6, {{1, 2}});
            r.set(p1, 6.01, {{1, 1}});
            r.set(p1, 7, {{1, 5}});
            r.set(p1, 8, {{1, 0.5}});
            r.set(p1, 10, {{2, 30}, {3, 20}});
            r.set(p1, 11, {{2, 12.5}, {3, 8.25}});
            r.set(p1, 12.01, {{1, 1}, {2, 2}, {3, 3}});
            r.set(p1, 13.01, {{1, 10}, {2, 20}, {3, 30}});
        };
    };
    runA85Cases({
        {"O as made: each sub-line from its own Part I sub-line; only the marked 44.xx carry", "A85p4O", 1,
         {37.01, 37.02}, entries("O"),
         {{36, "88"}, {36.01, "38"}, {36.02, "50"}, {37, "17"}, {37.01, "8"}, {37.02, "0"}, {38, "105"},
          {38.01, "46"}, {38.02, "50"}, {39, "45"}, {39.01, "20"}, {39.02, "20"}, {40, "90"}, {41, "60"},
          {42, "150"}, {43, "30"}, {44, "0"}, {44.01, "66"}, {44.02, "70"}, {45, "0"}, {45.01, "0"}, {46, "0"}},
         {}, 0},
        {"O with lines 45 and 46 chosen as well: both carry, with a warning", "A85p4O", 1, {37.01, 37.02},
         [&](A85Report& r) {
             entries("O")(r);
             r.mark("A85p4O", 45);
             r.mark("A85p4O", 46);
         },
         {{44.01, "66"}, {45, "195"}, {45.01, "0"}, {46, "180"}},
         {"W|A85p4O|CALC_A85p4O: More than one of lines 44, 45 and 46 is chosen; Part VI adds the amounts of all of "
          "them."},
         0},
        {"R: told once, not counted; no optional travel, line 45 is line 39 alone", "A85p4R", 1, {37.01, 37.02},
         [&](A85Report& r) {
             entries("R")(r);
             r.mark("A85p4R", 45);
             r.mark("A85p4R", 46);
         },
         {{36, "88"}, {37, "17"}, {39, "45"}, {40, "0"}, {41, "0"}, {42, "0"}, {43, "0"}, {44.02, "70"}, {45, "45"},
          {46, "0"}},
         {"I|CRF|CALC_A85p4R: Invalid Therapy [Respiratory] For A85p4R.",
          "W|A85p4R|CALC_A85p4R: More than one of lines 44, 45 and 46 is chosen; Part VI adds the amounts of all of "
          "them."},
         0},
        {"ten agencies: every one is worked out, with a warning that the form has room for nine", "A85p4O", 1,
         {37.01, 37.02, 37.03, 37.04, 37.05, 37.06, 37.07, 37.08, 37.09, 37.10},
         [](A85Report& r) {
             r.set("A85p1O", 5.10, {{1, 4}});
             r.set("A85p1O", 11, {{2, 10}});
         },
         {{36.09, "0"}, {36.10, "40"}, {38.10, "40"}, {44.10, "40"}},
         {"W|A85p4O|CALC_A85p4O: Cost-center line 37 has more than nine SNF-based H.H.A. components; the form has "
          "room for nine, and every one of them was calculated."},
         0},
        {"a Part I group longer than Part IV's: the extra visits are left out; empty groups are told", "A85p4O", 1, {},
         [](A85Report& r) {
             r.db().exec("INSERT INTO A85p1O (LineNum, LineLabel, Col_1) VALUES (5.01, 'SNF-based H.H.A.', 9)");
             r.set("A85p1O", 5, {{1, 7}});
             r.set("A85p1O", 11, {{2, 12.5}});
             r.db().exec("DELETE FROM A85p1O WHERE LineNum = 6");
             r.db().exec("DELETE FROM A85p4O WHERE LineNum = 37");
         },
         {{36, "88"}, {38, "88"}},
         {"I|CRF|CALC_A85p4O: No A85p1O record found with Int(LineNum) = 6",
          "I|CRF|CALC_A85p4O: No record found with Int(LineNum) = 37"},
         2},
    });
}

TEST(A85Kernels, Overtime) {
    // Hours 100, 50, 50, 0; AHSEA 20, 15, 10 and 0 (Part I columns 2 to 5); a work year of 2080.
    auto example = [](const QString& letter) {
        return [letter](A85Report& r) {
            r.set("A85p5" + letter, 47, {{1, 100}, {2, 50}, {3, 50}, {4, 0}});
            // Part V's column 1 reads Part I's column 2, and so on up to column 5. The 99 in Part
            // I's column 1 must therefore appear nowhere in the results.
            r.set("A85p1" + letter, 10, {{1, 99}, {2, 20}, {3, 15}, {4, 10}, {5, 0}});
        };
    };
    runA85Cases({
        {"P: the worked example", "A85p5P", 5, {}, example("P"),
         {{47, "100|50|50|0|200"},
          {48, "30|22.5|15|0|Null"},
          {49, "3000|1125|750|0|4875"},
          {50, "50|25|25|0|1"},
          {51, "1040|520|520|0|2080"},
          {52, "20|15|10|0|Null"},
          {53, "20800|7800|5200|0|Null"},
          {54, "3000|1125|750|0|Null"},
          {55, "2000|750|500|0|Null"},
          {56, "1000|375|250|0|1625"}},
         {}, 0},
        {"R: line 52 and the total take therapists, aides and trainees", "A85p5R", 5, {}, example("R"),
         {{52, "20|0|10|0|Null"}, {53, "20800|7800|5200|0|Null"}, {56, "1000|375|250|0|1250"}}, {}, 0},
        {"hours 1, 1, 1: 33.33 each, 0.9999 is near enough to 1", "A85p5O", 5, {},
         [](A85Report& r) { r.set("A85p5O", 47, {{1, 1}, {2, 1}, {3, 1}}); },
         {{50, "33.33|33.33|33.33|0|0.9999"}, {51, "693.26|693.26|693.26|0|2080"}}, {}, 0},
        {"AHSEA 12.25 and 10.5 hours: rate 18.38, overtime 193, included 129, allowance 64", "A85p5O", 5, {},
         [](A85Report& r) {
             // Each step rounds before the next: 12.25 x 1.5 = 18.375 gives 18.38, and 10.5 x
             // 18.38 = 192.99 gives 193. The included part is 10.5 x 12.25 = 128.625, so 129,
             // which leaves 64.
             r.set("A85p5O", 47, {{1, 10.5}});
             r.set("A85p1O", 10, {{2, 12.25}});
         },
         {{48, "18.38|0|0|0|Null"}, {49, "193|0|0|0|193"}, {55, "129|0|0|0|Null"}, {56, "64|0|0|0|64"}}, {}, 0},
        {"no hours: the notice; no total of an earlier run is left on lines 49 and 50", "A85p5O", 5, {},
         [](A85Report& r) {
             // Amounts as a former calculation would have left them. Without them the lines would
             // start at 0, and the case could not tell a line that was cleared from one that was
             // skipped.
             r.set("A85p5O", 49, {{1, 3000}, {5, 4875}});
             r.set("A85p5O", 50, {{1, 50}, {5, 1}});
             r.set("A85p5O", 56, {{1, 1000}, {5, 1625}});
         },
         {{47, "0|0|0|0|0"}, {49, "0|0|0|0|0"}, {50, "0|0|0|0|0"}, {51, "0|0|0|0|2080"}, {56, "0|0|0|0|0"}},
         {"I|CRF|Per Federal Regulations, because the amount in column five on line 47 is either greater than or "
          "equal to 2,080 -- or equal to zero -- the remainder of Worksheet A85p5O is not applicable."},
         0},
        {"2080 hours: the notice as well", "A85p5O", 5, {},
         [](A85Report& r) { r.set("A85p5O", 47, {{1, 2000}, {4, 80}}); }, {{47, "2000|0|0|80|2080"}, {56, "0|0|0|0|0"}},
         {"I|CRF|Per Federal Regulations, because the amount in column five on line 47 is either greater than or "
          "equal to 2,080 -- or equal to zero -- the remainder of Worksheet A85p5O is not applicable."},
         0},
        {"without Part I line 10 every allowance is 0", "A85p5O", 5, {},
         [](A85Report& r) {
             r.set("A85p5O", 47, {{1, 100}});
             r.remove("A85p1O", 10);
         },
         {{48, "0|0|0|0|Null"}, {56, "0|0|0|0|0"}}, {"I|CRF|CALC_A85p5O: No A85p1O record found with LineNum=10."}, 1},
    });
}

// The allowance is 30000 + 1200 + 800 + 1625 + 500 + 250 = 34375, and a cost of 40000 exceeds it
// by 5625. A lower cost gives 0, not a negative excess.
TEST(A85Kernels, LimitationAndExcess) {
    // Part II 30,000; Part III 0, 1,200, 0; Part IV 0, 0, 800; Part V 1,625; equipment 500,
    // supplies 250.
    auto example = [](const QString& letter, double cost) {
        return [letter, cost](A85Report& r) {
            // The results of Parts II to V are written straight into their lines. Only Part VI is
            // calculated, so nothing recalculates them, and each case controls exactly what Part
            // VI picks up.
            r.set("A85p2" + letter, 23, {{1, 30000}});
            r.set("A85p3" + letter, 34, {{1, 1200}});
            r.set("A85p4" + letter, 46, {{1, 800}});
            r.set("A85p5" + letter, 56, {{5, 1625}});
            r.set("A85p6" + letter, 61, {{1, 500}});
            r.set("A85p6" + letter, 62, {{1, 250}});
            r.set("A85p6" + letter, 64, {{1, cost}});
        };
    };
    runA85Cases({
        {"the worked example: 34,375 allowed, 5,625 over", "A85p6O", 1, {}, example("O", 40000),
         {{57, "30000"}, {58, "1200"}, {59, "800"}, {60, "1625"}, {63, "34375"}, {65, "5625"}}, {}, 0},
        {"a cost below the allowance is no excess", "A85p6P", 1, {}, example("P", 30000), {{63, "34375"}, {65, "0"}},
         {}, 0},
        {"the largest of Part III's lines; empty entries count and stay as 0", "A85p6O", 1, {},
         [](A85Report& r) {
             r.set("A85p3O", 33, {{1, 700}});
             r.set("A85p3O", 35, {{1, 900}});
             // A Null counts as 0 and the 0 is written back into the entry line, so the total
             // stays a number: 900 instead of Null.
             r.set("A85p6O", 61, {{1, Value()}});
             r.set("A85p6O", 64, {{1, Value()}});
         },
         {{58, "900"}, {61, "0"}, {63, "900"}, {64, "0"}, {65, "0"}}, {}, 0},
        {"each agency's line takes its own Part IV rows, line 63 each amount once", "A85p6O", 1, {37.01, 37.02},
         [](A85Report& r) {
             r.set("A85p4O", 44, {{1, 300}});
             r.set("A85p4O", 44.01, {{1, 200}});
             r.set("A85p4O", 44.02, {{1, 50}});
             r.set("A85p4O", 45.01, {{1, 25}});
             r.set("A85p6O", 64, {{1, 1000}});
         },
         {{59, "300"}, {59.01, "225"}, {59.02, "50"}, {63, "575"}, {65, "425"}}, {}, 0},
        {"an agency without a line of its own here adds to line 59", "A85p6O", 1, {},
         [](A85Report& r) {
             r.db().exec("INSERT INTO A85p4O (LineNum, LineLabel, Col_1) VALUES (44.01, '*SNF-based HHA - STA and STE', "
                         "200)");
             r.set("A85p4O", 44, {{1, 300}});
         },
         {{59, "500"}, {63, "500"}}, {}, 0},
        {"S without line 63: told, and the excess is worked out from the total all the same", "A85p6S", 1, {},
         [&](A85Report& r) {
             example("S", 40000)(r);
             r.remove("A85p6S", 63);
         },
         {{65, "5625"}}, {"I|CRF|CALC_A85p6S: No record found with LineNum = 63"}, 1},
    });
}
