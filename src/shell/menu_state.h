#pragma once

#include "core/db/database.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace brevane {

// One entry of the main window's menu tree. Entries are listed in display order; an entry
// whose parent is empty is a top menu. A caption "-" is a separator line.
struct MenuEntry {
    QString name;
    QString parent;
    QString caption;
    QString shortcut;       // in QKeySequence's portable text form, or empty
    bool enabled = true;    // as the window is designed, until the first recomputation
    bool visible = true;
    QString itemCode;       // the worksheet an Edit > Open or View > Open entry opens
};

// The whole menu tree of the main window, in display order.
const std::vector<MenuEntry>& MenuTree();

// The six run-time entry arrays of the A-8 submenus: name of the array, its submenu, the
// item-code family it lists and whether it opens edit windows.
struct A8Array {
    QString name;
    QString submenu;
    QString family;
    bool edit;
};
const std::vector<A8Array>& A8Arrays();

// A live registry row as the A-8 menus read it.
struct RegistryMenuRow {
    QString item;
    QString itemName;
};

// The live registry rows below level 900, in display-name order.
std::vector<RegistryMenuRow> ReadMenuRegistryRows(db::Database& d);

// The item code carried by an array entry's caption ("A-83  Part-1 (A83p1)" -> "A83p1"):
// the text after the first "(" at or after the third character, without the last character.
QString ItemCodeFromMenuCaption(const QString& caption);

// An entry of an A-8 array as the recomputation leaves it.
struct A8MenuItem {
    QString caption;
    bool enabled = true;
};

// What the menu state depends on.
struct MenuInputs {
    bool fileOpen = false;
    QStringList loadedWindows;                // form names, oldest first
    QStringList windowCaptions;               // their captions, in the same order (a missing one: the form name)
    std::vector<RegistryMenuRow> registryRows;
    bool debugMode = false;
    bool buildEcrEnabled = false;             // the state "Build an ECR file" had before
    bool editCheckShown = false;              // whether "Just run the edit checks" is shown
    QSet<QString> unwired;                    // entries whose command is not available
};

// The result of the recomputation.
struct MenuState {
    std::map<QString, bool> enabled;          // every entry of the tree by name
    bool buildEcrEnabled = false;             // the own state of "Build an ECR file"
    bool editCheckShown = false;
    // The A-8 arrays by name; an array that is absent keeps its entries as they are. An
    // array present with no items keeps only its entry 0, caption unchanged.
    std::map<QString, std::vector<A8MenuItem>> arrays;
    // Why an entry is off, where no report file is open or a window keeps it off; "Build an ECR
    // file" gives its own reason (the filing gate's).
    std::map<QString, QString> whyOff;

    bool isEnabled(const QString& name) const;
    // The reason the entry is off; empty when it is on or the rule gives none.
    QString reasonOff(const QString& name) const;
};

// The menu recomputation, run whenever the main window becomes active and after the
// commands that open, close or save a report file or close windows.
MenuState ComputeMenuState(const MenuInputs& in);

}  // namespace brevane
