#pragma once

// What the steps a copy of the program logged (tests/kill_steps) say of a kill, and what a power
// cut needs of them. A kill leaves every earlier write in the system's cache; a power cut keeps
// only what was synced, so the order of the syncs is what keeps the files.

#include "support/kill_steps.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace brevane::test {

// A name in the folder that the preparer sees: neither a hidden file of the program's or the
// engine's making nor a file made without a name ("#<inode>").
inline bool SeenName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('#')) &&
           name != QLatin1String("-");
}

// The file whose engine journal a name is ("Mercy.CRF-journal": "Mercy.CRF"); empty for another.
inline QString JournalFileOf(const QString& name) {
    static const QLatin1String suffix("-journal");
    return name.endsWith(suffix) ? name.chopped(suffix.size()) : QString();
}

// Whether the step ends the engine's journal of the file as its journal modes end a change: the
// journal removed, cut to nothing, or its header zeroed (which the library logs as a truncation).
inline bool EndsJournalOf(const Step& s, const QString& file) {
    return (s.kind == QLatin1String("unlink") || s.kind == QLatin1String("truncate")) &&
           s.name == file + QLatin1String("-journal");
}

inline bool Changes(const Step& s) { return s.kind == QLatin1String("write") || s.kind == QLatin1String("truncate"); }

// The files a run's names stand for, each followed through its links and renames.
class FilesByName {
public:
    // The file a name stands for (a new one where it stands for none yet).
    int of(const QString& name) {
        const auto [at, made] = files_.try_emplace(name, count_);
        count_ += made;
        return at->second;
    }
    void forget(const QString& name) { files_.erase(name); }
    void give(const QString& name, int file) { files_[name] = file; }

private:
    std::map<QString, int> files_;
    int count_ = 0;
};

// What a power cut would find unprotected in the steps a run made (up to its kill), one sentence a
// fault naming its step:
// - a rename onto a name the preparer sees of a file written since it was last synced, or one
//   the folder's sync does not follow before the next removal in the folder (the journal that
//   would finish or undo it, say) or the end of the run;
// - the end of the journal of a file the preparer sees, that file written since it was last
//   synced.
// A file is followed through its links and renames.
inline QStringList PowerCutFaults(const std::vector<Step>& steps) {
    QStringList faults;
    FilesByName files;
    std::map<int, const Step*> written;  // each file written since it was last synced: its first such write
    std::vector<const Step*> renamed;    // renames onto a seen name that no sync of the folder follows yet
    const auto unsyncedRenames = [&](const QString& before) {
        for (const Step* r : renamed)
            faults << QStringLiteral("step %1 renames %2 onto %3, and the folder is not synced after it before %4")
                          .arg(r->number)
                          .arg(r->name, r->to, before);
        renamed.clear();
    };
    for (const Step& s : steps) {
        if (s.killed) break;
        if (Changes(s)) written.try_emplace(files.of(s.name), &s);
        if (s.kind == QLatin1String("sync")) {
            if (s.name == QLatin1String(".")) renamed.clear();
            else written.erase(files.of(s.name));
        }
        const QString journalOf = JournalFileOf(s.name);
        if (SeenName(journalOf) && EndsJournalOf(s, journalOf)) {
            if (const auto w = written.find(files.of(journalOf)); w != written.end())
                faults << QStringLiteral("step %1 ends the journal of %2, written at step %3 and not synced since")
                              .arg(s.number)
                              .arg(journalOf)
                              .arg(w->second->number);
        }
        if (s.kind == QLatin1String("unlink")) {
            unsyncedRenames(QStringLiteral("step %1 removes %2").arg(s.number).arg(s.name));
            files.forget(s.name);
        }
        if (s.kind == QLatin1String("link")) files.give(s.to, files.of(s.name));
        if (s.kind == QLatin1String("rename")) {
            const int f = files.of(s.name);
            if (SeenName(s.to)) {
                if (const auto w = written.find(f); w != written.end())
                    faults << QStringLiteral("step %1 renames %2 onto %3, written at step %4 and not synced since")
                                  .arg(s.number)
                                  .arg(s.name, s.to)
                                  .arg(w->second->number);
                renamed.push_back(&s);
            }
            files.forget(s.name);
            files.give(s.to, f);
        }
    }
    unsyncedRenames(QStringLiteral("the end"));
    return faults;
}

// What a failing disk would lose in the steps a run made, where some failed instead of running:
// a file (followed through its links and renames) whose write, truncation or sync failed, renamed
// or linked onto a name the preparer sees afterwards, one sentence each. A sync after a failed one
// mends nothing (Linux tells a failed write-back once to each open file, and the next sync says
// all is well), nor does a later write: what failed may be lost whatever came after. Together with
// the sweep of failing steps, which fails every sync a run makes, this is what makes a sync count
// for PowerCutFaults: a sync whose failure were dropped would let its file take the name.
inline QStringList FailedCopiesNamed(const std::vector<Step>& steps) {
    QStringList faults;
    FilesByName files;
    std::map<int, const Step*> failed;  // each file whose write, truncation or sync failed: the first such step
    for (const Step& s : steps) {
        if (s.killed) break;
        if (!s.failed.isEmpty()) {
            if (Changes(s) || s.kind == QLatin1String("sync")) failed.try_emplace(files.of(s.name), &s);
            continue;
        }
        if (s.kind == QLatin1String("unlink")) files.forget(s.name);
        if (s.kind != QLatin1String("rename") && s.kind != QLatin1String("link")) continue;
        const int f = files.of(s.name);
        if (const auto at = failed.find(f); at != failed.end() && SeenName(s.to))
            faults << QStringLiteral("step %1 %2s %3 onto %4, whose %5 failed at step %6 (%7)")
                          .arg(s.number)
                          .arg(s.kind == QLatin1String("rename") ? QStringLiteral("rename") : QStringLiteral("link"),
                               s.name, s.to, at->second->kind)
                          .arg(at->second->number)
                          .arg(at->second->failed);
        if (s.kind == QLatin1String("rename")) files.forget(s.name);
        files.give(s.to, f);
    }
    return faults;
}

// Where a kill left the changes of a file the program changes in place (the report): how many
// it committed before the kill, and how far the change under way had come.
struct KillPoint {
    int commits = 0;             // changes whose journal ended before the kill
    bool journalBegun = false;   // the change under way had made its journal (empty, or more)
    bool fileWritten = false;    // and had written the file since the last commit
};

// The kill point of a killed run's steps for that file; cutShort: the run began with a change cut
// short beside it, its journal and what it wrote standing.
inline KillPoint KillPointOf(const std::vector<Step>& steps, const QString& file, bool cutShort = false) {
    KillPoint k;
    k.journalBegun = k.fileWritten = cutShort;
    const QString journal = file + QLatin1String("-journal");
    for (const Step& s : steps) {
        // The journal stands whole before its end, and made (if empty) before its first write.
        if (s.name == journal || s.to == journal) k.journalBegun = true;
        if (s.killed) break;
        if (EndsJournalOf(s, file)) {
            ++k.commits;
            k.journalBegun = k.fileWritten = false;
        } else if (Changes(s) && s.name == file) {
            k.fileWritten = true;
        }
    }
    return k;
}

// Whether the run renamed a file onto that name before it was ended (a rename that failed gives
// no name).
inline bool RenamedOnto(const std::vector<Step>& steps, const QString& name) {
    for (const Step& s : steps) {
        if (s.killed) return false;
        if (s.kind == QLatin1String("rename") && s.to == name && s.failed.isEmpty()) return true;
    }
    return false;
}

// The number of every step of a run.
inline std::vector<long> EveryStep(const std::vector<Step>& steps) {
    std::vector<long> numbers;
    for (const Step& s : steps) numbers.push_back(s.number);
    return numbers;
}

// The numbers of the first and the last step of each run of steps of one kind on one file (a run
// ends at any other step): a kill within a run leaves what a kill at its first or last leaves,
// with more or fewer of the same file's pages written.
inline std::vector<long> FirstAndLastOfRuns(const std::vector<Step>& steps) {
    std::vector<long> numbers;
    const auto same = [](const Step& a, const Step& b) { return a.kind == b.kind && a.name == b.name && a.to == b.to; };
    for (size_t i = 0; i < steps.size(); ++i)
        if (i == 0 || i + 1 == steps.size() || !same(steps[i - 1], steps[i]) || !same(steps[i], steps[i + 1]))
            numbers.push_back(steps[i].number);
    return numbers;
}

// The names a run's steps changed: written, truncated, renamed from or onto, linked, removed (a
// file made without a name counted by the name its link gave it).
inline QStringList NamesChanged(const std::vector<Step>& steps) {
    QStringList names;
    for (const Step& s : steps)
        if (s.kind != QLatin1String("sync")) names << s.name << s.to;
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

}  // namespace brevane::test
