/*
 * Holds the main window's menu as a fixed table and works out which entries are on, which are off
 * and, for many of those, the sentence that says why. The table and the list of A-8 arrays are
 * built once and shared read-only, while ReadMenuRegistryRows supplies worksheet rows of the type
 * that MenuInputs carries. ComputeMenuState starts afresh on each call and looks first at whether
 * a report is open, then at the loaded windows, then at the registry rows, returning early when
 * one of the first two settles the matter. It touches no window itself: everything it decides is
 * in the MenuState it returns.
 */
#include "shell/menu_state.h"

#include "core/registry.h"

namespace brevane {

namespace {

// The defaults describe an entry that is on, shown and opens no worksheet, so a row spells out
// only what differs. Arguments are positional: a row that needs an item code must also give
// shortcut, enabled and visible.
MenuEntry entry(const char* name, const char* parent, const char* caption, const char* shortcut = "",
                bool enabled = true, bool visible = true, const char* item = "") {
    return MenuEntry{QString::fromLatin1(name), QString::fromLatin1(parent), QString::fromLatin1(caption),
                     QString::fromLatin1(shortcut), enabled, visible, QString::fromLatin1(item)};
}

// Each parent stands before its children, and siblings stand in display order. The names are the
// keys of MenuState::enabled and are repeated as literals further down, so a name changed here
// must be changed there too.
std::vector<MenuEntry> buildTree() {
    // Read it by position: as fifth argument it disables the entry, as sixth it hides it.
    // "mnuReportEditCheck" passes true, off and so is enabled but hidden;
    // "mnuReportUtilitiesStats" passes off, off and is both disabled and hidden.
    const bool off = false;
    return {
        entry("mnuReport", "", "&Report File"),
        entry("mnuReportNew", "mnuReport", "&New ..."),
        entry("mnuReportOpen", "mnuReport", "&Open ..."),
        entry("mnuReportClose", "mnuReport", "&Close", "", off),
        entry("mnuReportSaveAs", "mnuReport", "Save &As ...", "", off),
        entry("mnuReportEditCheck", "mnuReport", "Just run the edit checks", "F5", true, off),
        entry("mnuReportCalculate", "mnuReport", "Ca&lculate Entire CRF", "F4", off),
        entry("mnuReportLine1", "mnuReport", "-"),
        entry("mnuReportPrinterSetup", "mnuReport", "Prin&ter Setup ..."),
        entry("mnuReportPrintSelect", "mnuReport", "Print Select Worksheets"),
        entry("mnuReportPrint", "mnuReport", "&Print Entire CRF", "F7", off),
        entry("mnuReportLine2", "mnuReport", "-"),
        entry("mnuReportImport", "mnuReport", "&Import ....", "", off),
        entry("mnuReportSubmit", "mnuReport", "&Build an ECR file", "F9", off),
        entry("mnuReportLine3", "mnuReport", "-"),
        entry("mnuReportUtilities", "mnuReport", "Brevane &Utilities ..."),
        entry("mnuReportUtilitiesReBuild", "mnuReportUtilities", "&ReBuild A Worksheet", "Ctrl+F1", off),
        entry("mnuReportUtilitiesHQ", "mnuReportUtilities", "Turn High Quality Print &Off", "Ctrl+F2", off),
        entry("mnuReportUtilitiesHeader", "mnuReportUtilities", "Set/Change Custom &Header Lines", "Ctrl+F6", off),
        entry("mnuReportUtilitiesStats", "mnuReportUtilities", "Set/Change Allocation &Statistics Links", "Ctrl+F7",
              off, off),
        entry("mnuReportUtilitiesLog", "mnuReportUtilities", "View Last &Edit Check Entries", "Ctrl+F8", off),
        entry("mnuReportLine4", "mnuReport", "-"),
        entry("mnuReportExit", "mnuReport", "E&xit"),

        entry("mnuEdit", "", "&Edit"),
        entry("mnuEditOpen", "mnuEdit", "&Open ...", "", off),
        entry("mnuEditOpenA_", "mnuEditOpen", "A ..."),
        entry("mnuEditOpenA", "mnuEditOpenA_", "A", "", true, true, "A"),
        entry("mnuEditOpenA1", "mnuEditOpenA_", "A-1", "", true, true, "A1"),
        entry("mnuEditOpenA3", "mnuEditOpenA_", "A-3", "", true, true, "A3"),
        entry("mnuEditOpenA31", "mnuEditOpenA_", "A-31 ..."),
        entry("mnuEditOpenA31pA", "mnuEditOpenA31", "A-31 Part A", "", true, true, "A31pA"),
        entry("mnuEditOpenA31pB", "mnuEditOpenA31", "A-31 Part B", "", true, true, "A31pB"),
        entry("mnuEditOpenA31pC", "mnuEditOpenA31", "A-31 Part C", "", true, true, "A31pC"),
        entry("mnuEditOpenA82", "mnuEditOpenA_", "A-82", "", true, true, "A82"),
        entry("mnuEditOpenA83", "mnuEditOpenA_", "A-83 ..."),
        entry("mnuEditOpenA84", "mnuEditOpenA_", "A-84 ..."),
        entry("mnuEditOpenA85", "mnuEditOpenA_", "A-85 ..."),
        entry("mnuEditOpenB1", "mnuEditOpen", "B-1", "", true, true, "B1"),
        entry("mnuEditOpenC", "mnuEditOpen", "C", "", true, true, "C"),
        entry("mnuEditOpenCCs", "mnuEditOpen", "Cost Centers", "", true, true, "CCs"),
        entry("mnuEditOpenD", "mnuEditOpen", "D", "", true, true, "D"),
        entry("mnuEditOpenG", "mnuEditOpen", "G", "", true, true, "G"),
        entry("mnuEditOpenS", "mnuEditOpen", "S Series ..."),
        entry("mnuEditOpenSp1", "mnuEditOpenS", "S Part 1", "", true, true, "Sp1"),
        entry("mnuEditOpenSp4", "mnuEditOpenS", "S Part 4", "", true, true, "Sp4"),
        entry("mnuEditOpenS1", "mnuEditOpen", "S-1", "", true, true, "S1"),
        entry("mnuEditClose", "mnuEdit", "&Close All Edits", "", off),

        entry("mnuView", "", "&View"),
        entry("mnuViewOpen", "mnuView", "&Open A View ...", "", off),
        entry("mnuViewOpenA_", "mnuViewOpen", "A ..."),
        entry("mnuViewOpenA", "mnuViewOpenA_", "A", "", true, true, "A"),
        entry("mnuViewOpenA1", "mnuViewOpenA_", "A-1", "", true, true, "A1"),
        entry("mnuViewOpenA3", "mnuViewOpenA_", "A-3", "", true, true, "A3"),
        entry("mnuViewOpenA31", "mnuViewOpenA_", "A-31 ..."),
        entry("mnuViewOpenA31pA", "mnuViewOpenA31", "A-31 Part A", "", true, true, "A31pA"),
        entry("mnuViewOpenA31pB", "mnuViewOpenA31", "A-31 Part B", "", true, true, "A31pB"),
        entry("mnuViewOpenA31pC", "mnuViewOpenA31", "A-31 Part C", "", true, true, "A31pC"),
        entry("mnuViewOpenA82", "mnuViewOpenA_", "A-82", "", true, true, "A82"),
        entry("mnuViewOpenA83", "mnuViewOpenA_", "A-83 ..."),
        entry("mnuViewOpenA84", "mnuViewOpenA_", "A-84 ..."),
        entry("mnuViewOpenA85", "mnuViewOpenA_", "A-85 ..."),
        entry("mnuViewOpenB", "mnuViewOpen", "B", "", true, true, "B"),
        entry("mnuViewOpenB1", "mnuViewOpen", "B-1", "", true, true, "B1"),
        entry("mnuViewOpenC", "mnuViewOpen", "C", "", true, true, "C"),
        entry("mnuViewOpenCCs", "mnuViewOpen", "Cost Centers", "", true, true, "CCs"),
        entry("mnuViewOpenD", "mnuViewOpen", "D", "", true, true, "D"),
        entry("mnuViewOpenG", "mnuViewOpen", "G", "", true, true, "G"),
        entry("mnuViewOpenS", "mnuViewOpen", "S Series ..."),
        entry("mnuViewOpenSp1", "mnuViewOpenS", "S Part 1", "", true, true, "Sp1"),
        entry("mnuViewOpenSp3", "mnuViewOpenS", "S Part 3", "", true, true, "Sp3"),
        entry("mnuViewOpenSp4", "mnuViewOpenS", "S Part 4", "", true, true, "Sp4"),
        entry("mnuViewOpenS1", "mnuViewOpen", "S-1", "", true, true, "S1"),
        entry("mnuViewCloseAll", "mnuView", "Close &All Views"),

        entry("mnu339", "", "&Brevane 339"),
        entry("mnu1", "mnu339", "Part &1 339"),
        entry("mnu2", "mnu339", "&Bad Debt Log"),

        entry("mnuHelp", "", "&Help"),
        entry("mnuHelpContents", "mnuHelp", "&Contents"),
        entry("mnuHelpDash", "mnuHelp", "-"),
        entry("mnuHelpAbout", "mnuHelp", "&About Brevane 2088"),
    };
}

// The children of "mnuReportUtilities", switched together with it as part of the report commands
// in ComputeMenuState. A new entry of that submenu has to be added here as well, or it stays on
// when no report is open.
const QStringList kUtilitiesEntries = {
    QStringLiteral("mnuReportUtilitiesReBuild"), QStringLiteral("mnuReportUtilitiesHQ"),
    QStringLiteral("mnuReportUtilitiesHeader"), QStringLiteral("mnuReportUtilitiesStats"),
    QStringLiteral("mnuReportUtilitiesLog")};

// Parts of A-8-3, A-8-4 and A-8-5 that have a view window but no edit window.
bool hasNoEditWindow(const QString& item) {
    // Codes may carry a letter after the part number, so only five characters are compared.
    // "A85p4S" becomes "A85p4" and meets the upper bound; compared whole, it would sort after
    // "A85p4" and fall outside the range.
    const QString p = item.left(5);
    return (p >= QLatin1String("A83p2") && p <= QLatin1String("A83p4")) ||
           (p >= QLatin1String("A84p2") && p <= QLatin1String("A84p3")) ||
           (p >= QLatin1String("A85p2") && p <= QLatin1String("A85p4"));
}

const QString kNoReportText = QStringLiteral("No report file is open: open one, or make a new one, first.");

// "While the window "X" is open, ..." for the windows that keep an entry off, named by their
// captions in the order they were opened: each of them must go before the entry is offered.
QString keptOffText(const QStringList& captions) {
    // Two windows with the same caption are named once, at the place of the first.
    QStringList quoted;
    for (const QString& c : captions) {
        const QString q = QLatin1Char('"') + c + QLatin1Char('"');
        if (!quoted.contains(q)) quoted << q;
    }
    // The list must hold at least one caption, since the plural branch takes the last one off
    // without a test. The callers below see to that.
    if (quoted.size() == 1)
        return QStringLiteral("While the window %1 is open, this command is off: close that window first.")
            .arg(quoted.front());
    const QString last = quoted.takeLast();
    // Both texts go in with a single arg call, so a caption that itself contains "%2" is left as
    // it is. Three captions A, B and C give: windows "A", "B" and "C".
    return QStringLiteral("While the windows %1 and %2 are open, this command is off: close those windows first.")
        .arg(quoted.join(QStringLiteral(", ")), last);
}

}  // namespace

// The tree is built on the first call and lives until the program ends, so references to it and
// its entries may be kept.
const std::vector<MenuEntry>& MenuTree() {
    static const std::vector<MenuEntry> tree = buildTree();
    return tree;
}

// Every family has two rows, one for edit windows and one for view windows. The first field is the
// key under which ComputeMenuState stores the items; the second must be an entry name in MenuTree.
const std::vector<A8Array>& A8Arrays() {
    static const std::vector<A8Array> arrays = {
        {QStringLiteral("mnuEditA83x"), QStringLiteral("mnuEditOpenA83"), QStringLiteral("A83"), true},
        {QStringLiteral("mnuViewA83x"), QStringLiteral("mnuViewOpenA83"), QStringLiteral("A83"), false},
        {QStringLiteral("mnuEditA84x"), QStringLiteral("mnuEditOpenA84"), QStringLiteral("A84"), true},
        {QStringLiteral("mnuViewA84x"), QStringLiteral("mnuViewOpenA84"), QStringLiteral("A84"), false},
        {QStringLiteral("mnuEditA85x"), QStringLiteral("mnuEditOpenA85"), QStringLiteral("A85"), true},
        {QStringLiteral("mnuViewA85x"), QStringLiteral("mnuViewOpenA85"), QStringLiteral("A85"), false},
    };
    return arrays;
}

// The sort order chosen here is the order of the A-8 submenus, because ComputeMenuState keeps rows
// in the order given. A row whose Calc_Lvl is null fails the SQL comparison and is left out; a
// null ItemName becomes an empty string.
std::vector<RegistryMenuRow> ReadMenuRegistryRows(db::Database& d) {
    std::vector<RegistryMenuRow> rows;
    const QString sql = QStringLiteral("SELECT Item, ItemName FROM Worksheets WHERE Calc_Lvl < 900 AND ") +
                        QString::fromLatin1(kLiveRowCondition) + QStringLiteral(" ORDER BY ItemName");
    for (const auto& r : d.query(sql))
        rows.push_back({r[0].toString(), r[1].isNull() ? QString() : r[1].toString()});
    return rows;
}

// Undoes the caption format that ComputeMenuState gives the A-8 items. In "A-83  Part-1 (A83p1)",
// 20 characters long, the bracket is at index 13, so 20 - 13 - 2 = 5 characters are taken from
// index 14. A caption without a bracket from the third character on gives an empty string.
QString ItemCodeFromMenuCaption(const QString& caption) {
    const qsizetype open = caption.indexOf(QLatin1Char('('), 2);
    if (open < 0) return {};
    return caption.mid(open + 1, caption.size() - open - 2);
}

// A name that was never set counts as off, and asking for it adds nothing to the map.
bool MenuState::isEnabled(const QString& name) const {
    const auto it = enabled.find(name);
    return it != enabled.end() && it->second;
}

// An entry can be off with no text recorded, for example one that is off only because it is listed
// in unwired; the answer is then empty, just as for an entry that is on.
QString MenuState::reasonOff(const QString& name) const {
    if (isEnabled(name)) return {};
    const auto it = whyOff.find(name);
    return it == whyOff.end() ? QString() : it->second;
}

// There are three ways out: no report open, a window holding the program, and the normal case.
// Each returns through finish, so the last adjustments apply to all three.
MenuState ComputeMenuState(const MenuInputs& in) {
    MenuState st;
    st.editCheckShown = in.editCheckShown;
    // Every entry starts on, whatever its enabled flag in the tree says; that flag plays no part
    // here.
    for (const auto& e : MenuTree()) st.enabled[e.name] = true;
    st.buildEcrEnabled = in.buildEcrEnabled;

    auto set = [&](const QString& name, bool on) { st.enabled[name] = on; };
    // Runs last because buildEcrEnabled may still change on the way. The unwired names come after
    // everything else, so they stay off even in debug mode; st.buildEcrEnabled itself is not
    // altered by them, only the entry's state is.
    auto finish = [&]() {
        st.enabled[QStringLiteral("mnuReportSubmit")] = st.buildEcrEnabled;
        for (const auto& name : in.unwired) st.enabled[name] = false;
        return st;
    };

    // The entries that only an open report with no other window in the way offers.
    QStringList reportCommands;
    // "mnuReportOpen" is left out on purpose of this list's use: it must stay on when no report is
    // open, and is handled separately below.
    for (const char* n : {"mnuReportCalculate", "mnuReportClose", "mnuReportImport", "mnuReportPrint",
                          "mnuReportPrintSelect", "mnuReportSaveAs", "mnuReportUtilities"})
        reportCommands << QString::fromLatin1(n);
    reportCommands << kUtilitiesEntries;
    // These four start off and are turned on only by the cases below; the two close entries need a
    // loaded edit or view window to be met.
    for (const char* n : {"mnuEditClose", "mnuEditOpen", "mnuViewCloseAll", "mnuViewOpen"})
        set(QString::fromLatin1(n), false);
    for (const auto& n : reportCommands) set(n, false);

    // Debug mode has no effect here, since this return comes before it is looked at. The arrays
    // map stays empty, which leaves the A-8 entries as they are.
    if (!in.fileOpen) {
        st.buildEcrEnabled = false;
        set(QStringLiteral("mnuReportEditCheck"), false);
        for (const auto& n : reportCommands) st.whyOff[n] = kNoReportText;
        // These are switched outside reportCommands, so they need the reason set on their own.
        for (const char* n : {"mnuEditOpen", "mnuViewOpen", "mnuReportEditCheck"})
            st.whyOff[QString::fromLatin1(n)] = kNoReportText;
        return finish();
    }

    set(QStringLiteral("mnuEditOpen"), true);
    set(QStringLiteral("mnuViewOpen"), true);

    // The windows that keep the report commands off, and those that keep the worksheet windows
    // from opening, by caption in the order opened: every one of them, not only the one the rule
    // stops at, so that the reason names all the preparer must close.
    QStringList blocking, blockingOpen;
    // Form names are compared in upper case, so their spelling in the list does not matter. When a
    // caption is missing or empty, the form name is shown as it was given, not in upper case.
    for (qsizetype i = 0; i < in.loadedWindows.size(); ++i) {
        const QString name = in.loadedWindows[i].toUpper();
        const QString caption = i < in.windowCaptions.size() && !in.windowCaptions[i].isEmpty()
                                    ? in.windowCaptions[i]
                                    : in.loadedWindows[i];
        if (name.startsWith(QLatin1String("FRMVIEW")) || name.startsWith(QLatin1String("FRMMAIN")) ||
            name.startsWith(QLatin1String("FRMSPLA")))
            continue;
        // Edit windows do not hold back the report commands. The one exception, FRMEDITCCS, keeps
        // only the worksheet windows from opening, so it goes in the second list alone.
        if (name.startsWith(QLatin1String("FRMEDIT"))) {
            if (name == QLatin1String("FRMEDITCCS")) blockingOpen << caption;
            continue;
        }
        blocking << caption;
        blockingOpen << caption;
    }

    // Goes from the newest window to the oldest and stops at the first that is neither view, edit,
    // main nor splash. With an edit window opened before such a window, the edit window is never
    // reached and "mnuEditClose" stays off; opened after it, the entry is turned on first.
    for (auto it = in.loadedWindows.crbegin(); it != in.loadedWindows.crend(); ++it) {
        const QString name = it->toUpper();
        if (name.startsWith(QLatin1String("FRMVIEW"))) {
            set(QStringLiteral("mnuViewCloseAll"), true);
        } else if (name.startsWith(QLatin1String("FRMEDIT"))) {
            set(QStringLiteral("mnuEditClose"), true);
            // Nothing later turns these two on again, so they stay off while the report commands
            // come on in the normal case.
            if (name == QLatin1String("FRMEDITCCS")) {
                set(QStringLiteral("mnuEditOpen"), false);
                set(QStringLiteral("mnuViewOpen"), false);
            }
        } else if (name.startsWith(QLatin1String("FRMMAIN")) || name.startsWith(QLatin1String("FRMSPLA"))) {
            continue;
        } else {
            // A dialog or another window of its own holds the program: no report command
            // until the main window is activated again without it.
            set(QStringLiteral("mnuEditOpen"), false);
            set(QStringLiteral("mnuReportOpen"), false);
            set(QStringLiteral("mnuViewOpen"), false);
            // This window was put in both lists by the loop above, so neither is empty. That holds
            // only while both loops test the same name prefixes; change them together.
            const QString why = keptOffText(blocking);
            for (const auto& n : reportCommands) st.whyOff[n] = why;
            st.whyOff[QStringLiteral("mnuReportOpen")] = why;
            for (const char* n : {"mnuEditOpen", "mnuViewOpen"})
                st.whyOff[QString::fromLatin1(n)] = keptOffText(blockingOpen);
            return finish();
        }
    }
    // Any other blocking window has already returned, so only FRMEDITCCS can be in the list here.
    if (!blockingOpen.isEmpty())
        for (const char* n : {"mnuEditOpen", "mnuViewOpen"})
            st.whyOff[QString::fromLatin1(n)] = keptOffText(blockingOpen);

    // Each submenu stays off unless the registry has at least one row of its family.
    for (const auto& a : A8Arrays()) set(a.submenu, false);
    // Holds pointers into in.registryRows, which is not changed during the call and outlives this
    // map.
    std::map<QString, std::vector<const RegistryMenuRow*>> byFamily;
    for (const auto& r : in.registryRows) {
        const QString family = r.item.left(3);
        if (family == QLatin1String("A83") || family == QLatin1String("A84") || family == QLatin1String("A85"))
            byFamily[family].push_back(&r);
    }
    for (const auto& a : A8Arrays()) {
        // The array is created before the family is looked up, so a family without rows still
        // leaves an empty array, which MenuState tells apart from an absent one.
        auto& items = st.arrays[a.name];
        const auto found = byFamily.find(a.family);
        if (found == byFamily.end()) continue;
        set(a.submenu, true);
        for (const RegistryMenuRow* r : found->second) {
            A8MenuItem item;
            // ItemCodeFromMenuCaption reads the code back from this text, so the closing bracket
            // must remain the last character.
            item.caption = r->itemName + QStringLiteral(" (") + r->item + QLatin1Char(')');
            // The same row can differ between the two menus: "A83p3" is off in the edit array and
            // on in the view array.
            item.enabled = !(a.edit && hasNoEditWindow(r->item));
            items.push_back(item);
        }
    }

    set(QStringLiteral("mnuReportOpen"), true);
    for (const auto& n : reportCommands) set(n, true);

    // Overrides the states passed in, but only in the normal case, with a report open and no
    // window holding the program.
    if (in.debugMode) {
        st.buildEcrEnabled = true;
        st.editCheckShown = true;
    }
    return finish();
}

}  // namespace brevane
