/*
 * Checks how the main menu's entries go on and off as a report file, the loaded windows, debug
 * mode and the worksheet registry change. Most tests fill a MenuInputs by hand, pass it to
 * ComputeMenuState and compare the resulting MenuState with an expected list of entry names or
 * with single flags. Expected lists start from a base that needs no report and grow by what each
 * situation adds, while enabledEntries reduces the computed state to the same sorted text. The
 * registry tests instead make and kill worksheets in a temporary report, read the live rows back
 * and check the entries built from them.
 */
#include "core/registry.h"
#include "shell/menu_state.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// The entries a user can reach: shown, enabled, below enabled menus; separators left out.
std::string enabledEntries(const MenuState& st) {
    // Filled in a pass of its own, so that the walk up below finds a parent wherever it stands in
    // the tree.
    std::map<QString, QString> parent;
    for (const auto& e : MenuTree()) parent[e.name] = e.parent;
    QStringList out;
    for (const auto& e : MenuTree()) {
        // The statistics entry is dropped whatever its state, so no expected list names it; its
        // reason for being off is checked by itself further down.
        if (e.caption == QLatin1String("-") || e.name == "mnuReportUtilitiesStats") continue;
        // Shown and enabled are separate: an entry that is enabled but hidden still cannot be
        // reached.
        if (e.name == "mnuReportEditCheck" && !st.editCheckShown) continue;
        bool reachable = true;
        // Climbs from the entry to the top, where the parent name is empty, and one disabled
        // ancestor is enough to fail it. An entry enabled under a disabled mnuEditOpen is
        // therefore left out.
        for (QString n = e.name; !n.isEmpty(); n = parent[n]) reachable = reachable && st.isEnabled(n);
        if (reachable) out << e.name;
    }
    // Sorted as the expected names are, so the order of the menu tree does not matter and a
    // mismatch prints as two comparable lines.
    out.sort();
    return out.join(' ').toStdString();
}

// Takes its list by value, so sorting leaves the caller's list, such as kAlwaysOn, in its own
// order.
std::string sorted(QStringList l) {
    l.sort();
    return l.join(' ').toStdString();
}

const QStringList kAlwaysOn = {"mnuReport", "mnuReportNew", "mnuReportOpen", "mnuReportPrinterSetup",
                               "mnuReportExit", "mnuEdit", "mnuView", "mnu339", "mnu1", "mnu2",
                               "mnuHelp", "mnuHelpContents", "mnuHelpAbout"};

// Everything that an open report file enables when only the main window is loaded.
QStringList withFileOpen() {
    // The A83, A84 and A85 submenus are left out of the loop below because they depend on registry
    // rows, which the test using this list does not supply.
    QStringList l = kAlwaysOn;
    // mnuReportSubmit is missing on purpose: it follows buildEcrEnabled, so the test adds it when
    // that flag is set.
    l << "mnuReportClose" << "mnuReportSaveAs" << "mnuReportCalculate" << "mnuReportPrintSelect"
      << "mnuReportPrint" << "mnuReportImport" << "mnuReportUtilities" << "mnuReportUtilitiesReBuild"
      << "mnuReportUtilitiesHQ" << "mnuReportUtilitiesHeader" << "mnuReportUtilitiesLog";
    // Edit > Open and View > Open A View with every fixed worksheet entry below them.
    for (const auto& e : MenuTree())
        if ((e.name.startsWith("mnuEditOpen") || e.name.startsWith("mnuViewOpen")) &&
            !e.name.endsWith("A83") && !e.name.endsWith("A84") && !e.name.endsWith("A85"))
            l << e.name;
    return l;
}

TEST(MenuState, NoReportFileLeavesOnlyTheNoFileCommands) {
    MenuInputs in;
    in.buildEcrEnabled = true;  // a calculation had enabled it before Close
    // With the edit checks shown, enabledEntries does not skip their entry as hidden, so its
    // absence from the result proves that it is disabled.
    in.editCheckShown = true;
    // Debug mode turns on two commands when a file is open; here it must have no effect.
    in.debugMode = true;
    const MenuState st = ComputeMenuState(in);
    EXPECT_EQ(enabledEntries(st), sorted(kAlwaysOn));
    EXPECT_FALSE(st.buildEcrEnabled);
    EXPECT_FALSE(st.isEnabled("mnuReportSubmit"));
    EXPECT_FALSE(st.isEnabled("mnuReportEditCheck"));
    EXPECT_TRUE(st.editCheckShown);  // nothing hides it again
    EXPECT_TRUE(st.arrays.empty());
}

TEST(MenuState, FileOpenWithTheMainWindowEnablesEveryCommandButTheOwnStates) {
    for (const bool ecr : {false, true}) {
        SCOPED_TRACE(ecr);
        MenuInputs in;
        in.fileOpen = true;
        // The splash window next to the main one must not count as a window that blocks commands.
        in.loadedWindows = {"frmMain", "frmSplash"};
        in.buildEcrEnabled = ecr;
        const MenuState st = ComputeMenuState(in);
        QStringList expected = withFileOpen();
        if (ecr) expected << "mnuReportSubmit";
        EXPECT_EQ(enabledEntries(st), sorted(expected));
        EXPECT_EQ(st.buildEcrEnabled, ecr);
        EXPECT_FALSE(st.editCheckShown);
        // No registry rows: the A-8 submenus are disabled and their arrays keep entry 0 only.
        EXPECT_EQ(st.arrays.size(), 6u);
        for (const auto& [name, items] : st.arrays) EXPECT_TRUE(items.empty()) << name.toStdString();
    }
}

TEST(MenuState, OpenWindowsEnableTheirCloseAllAndTheCostCenterEditorBlocksOpening) {
    struct Case {
        QStringList windows;
        bool closeEdits, closeViews, editOpen, viewOpen;
    };
    // The third row shows that frmViewError counts as a view window for Close All. In the last row
    // frmEditCCs counts as an edit window, yet it also turns off both Open menus while Calculate
    // stays on.
    const Case cases[] = {
        {{"frmMain", "frmViewA1"}, false, true, true, true},
        {{"frmMain", "frmEditA"}, true, false, true, true},
        {{"frmMain", "frmViewError", "frmEditA1"}, true, true, true, true},
        {{"frmMain", "frmViewA", "frmEditCCs"}, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows.join(",").toStdString());
        MenuInputs in;
        in.fileOpen = true;
        in.loadedWindows = c.windows;
        const MenuState st = ComputeMenuState(in);
        EXPECT_EQ(st.isEnabled("mnuEditClose"), c.closeEdits);
        EXPECT_EQ(st.isEnabled("mnuViewCloseAll"), c.closeViews);
        EXPECT_EQ(st.isEnabled("mnuEditOpen"), c.editOpen);
        EXPECT_EQ(st.isEnabled("mnuViewOpen"), c.viewOpen);
        EXPECT_TRUE(st.isEnabled("mnuReportCalculate"));
    }
}

TEST(MenuState, AnotherWindowBlocksTheReportCommands) {
    MenuInputs in;
    in.fileOpen = true;
    in.buildEcrEnabled = true;
    in.debugMode = true;
    // The edit window was loaded after the message window, the view window before it.
    in.loadedWindows = {"frmMain", "frmViewA", "frmBatchMsgs", "frmEditA1"};
    const MenuState st = ComputeMenuState(in);
    QStringList expected = kAlwaysOn;
    // Open needs no report, yet the message window turns it off; New stays in the list.
    expected.removeAll("mnuReportOpen");
    // Edit's close entry is on because frmEditA1 was loaded after the message window. View's is
    // absent although frmViewA is loaded, because that window came before it: the order of
    // loadedWindows decides.
    expected << "mnuEditClose" << "mnuReportSubmit";
    EXPECT_EQ(enabledEntries(st), sorted(expected));
    EXPECT_TRUE(st.buildEcrEnabled);       // its own state, untouched
    EXPECT_FALSE(st.editCheckShown);       // the recomputation stopped before debug mode
    EXPECT_TRUE(st.arrays.empty());        // the A-8 entries stay as they were
}

// A greyed entry says why: no report open, or the windows that keep it off named by their
// captions (a window without one by its form name), every one of them in the order opened, so
// that closing those it names is what it takes. An entry that is on says nothing.
TEST(MenuState, AGreyedEntrySaysWhichWindowsKeepItOff) {
    const QString noReport = "No report file is open: open one, or make a new one, first.";
    struct Case {
        const char* what;
        bool fileOpen;
        QStringList windows, captions;
        QString calculate, editOpen;  // the reasons of Calculate Entire CRF and Edit > Open
    };
    // Windows and captions pair up by position, so both lists of a row need the same length and
    // order. An empty reason means the entry is expected to be on: the cost-center editor turns
    // off Edit > Open but not Calculate, which is why the last row names it in the second reason
    // and not in the first.
    const Case cases[] = {
        {"no report", false, {"frmMain"}, {"Brevane 2088"}, noReport, noReport},
        {"the messages after a calculation", true, {"frmMain", "frmViewA", "frmBatchMsgs", "frmEditA1"},
         {"Brevane 2088", "View Worksheet A", "View Messages", "Edit Worksheet A1"},
         "While the window \"View Messages\" is open, this command is off: close that window first.",
         "While the window \"View Messages\" is open, this command is off: close that window first."},
        {"the cost-center editor", true, {"frmMain", "frmEditCCs"},
         {"Brevane 2088", "EDIT: Cost Centers Structure Table"}, "",
         "While the window \"EDIT: Cost Centers Structure Table\" is open, this command is off: close that window "
         "first."},
        // The rule stops at the last window opened that keeps the commands off; the reason names
        // the earlier ones too.
        {"three windows", true, {"frmMain", "frmEditCCs", "frmHeaderLines", "frmViewB", "frmCopy2Floppy"},
         {"Brevane 2088", "EDIT: Cost Centers Structure Table", "Header Lines", "View Worksheet B", ""},
         "While the windows \"Header Lines\" and \"frmCopy2Floppy\" are open, this command is off: close those "
         "windows first.",
         "While the windows \"EDIT: Cost Centers Structure Table\", \"Header Lines\" and \"frmCopy2Floppy\" are "
         "open, this command is off: close those windows first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuInputs in;
        in.fileOpen = c.fileOpen;
        in.loadedWindows = c.windows;
        in.windowCaptions = c.captions;
        const MenuState st = ComputeMenuState(in);
        // Ties the two answers together: an entry is on exactly when its expected reason is empty.
        EXPECT_EQ(st.isEnabled("mnuReportCalculate"), c.calculate.isEmpty());
        EXPECT_EQ(st.reasonOff("mnuReportCalculate"), c.calculate);
        EXPECT_EQ(st.reasonOff("mnuReportPrintSelect"), c.calculate);
        EXPECT_EQ(st.reasonOff("mnuReportUtilitiesStats"), c.calculate);
        EXPECT_EQ(st.reasonOff("mnuEditOpen"), c.editOpen);
        EXPECT_EQ(st.reasonOff("mnuViewOpen"), c.editOpen);
        // New stays on in each of these cases, so it must give no reason even while its neighbours
        // do.
        EXPECT_TRUE(st.reasonOff("mnuReportNew").isEmpty());
    }
}

TEST(MenuState, DebugModeShowsTheEditChecksAndEnablesTheEcrCommand) {
    MenuInputs in;
    in.fileOpen = true;
    in.debugMode = true;
    const MenuState st = ComputeMenuState(in);
    // The flag was not set in the inputs, so debug mode itself turns it on here.
    EXPECT_TRUE(st.buildEcrEnabled);
    EXPECT_TRUE(st.isEnabled("mnuReportSubmit"));
    EXPECT_TRUE(st.editCheckShown);
    EXPECT_TRUE(st.isEnabled("mnuReportEditCheck"));
}

TEST(MenuState, CommandsThatAreNotWiredStayDisabled) {
    MenuInputs in;
    in.fileOpen = true;
    in.debugMode = true;
    // One name of each kind: a command that needs an open file, one with a state of its own, and
    // one that is otherwise on even without a report.
    in.unwired = {"mnuReportCalculate", "mnuReportSubmit", "mnuReportNew"};
    const MenuState st = ComputeMenuState(in);
    EXPECT_FALSE(st.isEnabled("mnuReportCalculate"));
    EXPECT_FALSE(st.isEnabled("mnuReportSubmit"));
    EXPECT_FALSE(st.isEnabled("mnuReportNew"));
    EXPECT_TRUE(st.buildEcrEnabled);  // the state is kept for when the command exists
    EXPECT_TRUE(st.isEnabled("mnuReportPrint"));
}

TEST(MenuCaption, ItemCodeIsReadBackFromTheCaption) {
    // The code is what stands in the closing parentheses; a caption without them, as in the last
    // check, gives an empty string.
    EXPECT_EQ(ItemCodeFromMenuCaption("A-83  Part-1 (A83p1)"), "A83p1");
    EXPECT_EQ(ItemCodeFromMenuCaption("A-85  Occupational  Part-1 (A85p1O)"), "A85p1O");
    EXPECT_EQ(ItemCodeFromMenuCaption("A-83x"), "");
}

// An item without a registered calculation level is made with level 0.
void make(const QString& item) { EditWorksheets(item, "Make", RegisteredCalcLevel(item).value_or(0)); }

// This and states() keep the order of the items, so position n in one result describes the same
// entry as position n in the other.
QStringList captions(const std::vector<A8MenuItem>& items) {
    QStringList l;
    for (const auto& i : items) l << i.caption;
    return l;
}
QList<bool> states(const std::vector<A8MenuItem>& items) {
    QList<bool> l;
    for (const auto& i : items) l << i.enabled;
    return l;
}

TEST(MenuRegistry, A8MenusListExactlyTheLiveParts) {
    TempReport report;
    MAKE_Worksheets();
    // A and A1 are made as well to show that worksheets outside the three A-8 groups add no entry.
    // A85p1P is made before A85p1O, so the order checked below cannot come from the order of
    // making.
    for (const char* item : {"A", "A1", "A83p1", "A83p2", "A83p3", "A83p4", "A83p5", "A83p6", "A85p1P", "A85p1O",
                             "A85p2O", "A85p5O", "A85p1S"})
        make(item);
    // A part made and killed since gives no entry.
    make("A84p1");
    // Moves the fixture's clock on, so that the kill falls later than the making.
    report.scope.clock->advance(60);
    EditWorksheets("A84p1", "Kill");

    MenuInputs in;
    in.fileOpen = true;
    // Read after the kill, so the rows reflect the final state of the registry.
    in.registryRows = ReadMenuRegistryRows(report.db());
    const MenuState st = ComputeMenuState(in);

    const QStringList a83 = {"A-83  Part-1 (A83p1)", "A-83  Part-2 (A83p2)", "A-83  Part-3 (A83p3)",
                             "A-83  Part-4 (A83p4)", "A-83  Part-5 (A83p5)", "A-83  Part-6 (A83p6)"};
    EXPECT_EQ(captions(st.arrays.at("mnuEditA83x")), a83);
    EXPECT_EQ(captions(st.arrays.at("mnuViewA83x")), a83);
    // By position, parts 2, 3 and 4 are listed but greyed under Edit, while View offers all six.
    EXPECT_EQ(states(st.arrays.at("mnuEditA83x")), (QList<bool>{true, false, false, false, true, true}));
    EXPECT_EQ(states(st.arrays.at("mnuViewA83x")), (QList<bool>{true, true, true, true, true, true}));
    EXPECT_TRUE(st.isEnabled("mnuEditOpenA83"));
    EXPECT_TRUE(st.isEnabled("mnuViewOpenA83"));

    // The array is still present, since at() would throw without it, but it is empty, and an empty
    // group turns off its submenu under both Edit and View.
    EXPECT_TRUE(st.arrays.at("mnuEditA84x").empty());
    EXPECT_FALSE(st.isEnabled("mnuEditOpenA84"));
    EXPECT_FALSE(st.isEnabled("mnuViewOpenA84"));

    // Ordered by therapy word, then part.
    EXPECT_EQ(captions(st.arrays.at("mnuViewA85x")),
              (QStringList{"A-85  Occupational  Part-1 (A85p1O)", "A-85  Occupational  Part-2 (A85p2O)",
                           "A-85  Occupational  Part-5 (A85p5O)", "A-85  Physical  Part-1 (A85p1P)",
                           "A-85  Speech  Part-1 (A85p1S)"}));
    // The second value belongs to A85p2O, the one part of this group that can be viewed but not
    // edited.
    EXPECT_EQ(states(st.arrays.at("mnuEditA85x")), (QList<bool>{true, false, true, true, true}));
}

TEST(MenuRegistry, ARowWithoutKillDateIsLive) {
    TempReport report;
    MAKE_Worksheets();
    make("A83p1");
    // Replaces whatever making the part stored as its kill date, so the reader meets a real NULL.
    report.db().exec("UPDATE Worksheets SET KillDate = NULL WHERE Item = 'A83p1'");
    const auto rows = ReadMenuRegistryRows(report.db());
    // An assertion that ends the test, because reading rows[0] from an empty result would be
    // undefined.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].item, "A83p1");
}

}  // namespace
}  // namespace brevane::test
