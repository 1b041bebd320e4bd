// The folders of src/ include one another in one direction only: a file includes from its own
// folder and from the folders below it in the layer order that README.md writes down once
// ("layers: core < costcenters < ..."), never from a folder above it or beside it; and only a
// window (a file under a windows/ folder) includes a window.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// The project's own folder.
const QString kProject = QStringLiteral(QT_TESTCASE_SOURCEDIR);

struct Layering {
    // Folder below src/ ("core", "worksheets/a") and its step in the order, lowest 0.
    std::map<QString, int> steps;
    QStringList problems;  // what could not be read
};

// Reads "layers: a < b, c < d/* < ..." from the readme: steps lowest first, folders of one step
// parted by commas; "d/*" stands for each folder inside d, every one a step of its own kind
// (siblings). Each folder must exist in src.
Layering readLayering(const QString& readmePath, const QString& srcRoot) {
    Layering l;
    QFile f(readmePath);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        l.problems << QStringLiteral("%1 cannot be read").arg(readmePath);
        return l;
    }
    static const QRegularExpression line(QStringLiteral("^\\s*layers:\\s*(.+)$"), QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(f.readAll());
    auto it = line.globalMatch(text);
    QStringList orders;
    while (it.hasNext()) orders << it.next().captured(1).trimmed();
    if (orders.size() != 1) {
        l.problems << QStringLiteral("%1 has %2 \"layers:\" lines, not one").arg(readmePath).arg(orders.size());
        return l;
    }
    const QStringList steps = orders[0].split(QLatin1Char('<'));
    for (int step = 0; step < steps.size(); ++step) {
        for (QString folder : steps[step].split(QLatin1Char(','))) {
            folder = folder.trimmed();
            if (folder.endsWith(QLatin1String("/*"))) {
                folder.chop(2);
                const QDir parent(srcRoot + QLatin1Char('/') + folder);
                if (!parent.exists()) l.problems << QStringLiteral("src/%1 does not exist").arg(folder);
                for (const QString& sub : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                    l.steps[folder + QLatin1Char('/') + sub] = step;
            } else {
                if (!QDir(srcRoot + QLatin1Char('/') + folder).exists())
                    l.problems << QStringLiteral("src/%1 does not exist").arg(folder);
                l.steps[folder] = step;
            }
        }
    }
    return l;
}

// The folder of the order that holds a file (its path below src/); empty when none does.
QString folderOf(const Layering& l, const QString& path) {
    QString best;
    for (const auto& [folder, step] : l.steps)
        if (path.startsWith(folder + QLatin1Char('/')) && folder.size() > best.size()) best = folder;
    return best;
}

// A file of the user interface: under a windows/ folder, or the program's own (src/app/main.cpp),
// as the build splits them.
bool isUserInterface(const QString& path) {
    static const QRegularExpression program(QStringLiteral("\\Aapp/[^/]+\\z"));
    return path.startsWith(QLatin1String("windows/")) || path.contains(QLatin1String("/windows/")) ||
           program.match(path).hasMatch();
}

// Every include of every file below srcRoot that leaves its folder for one above or beside it,
// reaches from outside a windows/ folder into one, or reaches out of src altogether (a test's
// header, say), as "file includes target: why"; and every file that lies in no folder of the
// order. An include counts in either spelling ("..." or <...>) when it names a file, found
// beside the including file (a relative path) or below src.
QStringList layerViolations(const Layering& l, const QString& srcRoot) {
    QStringList out = l.problems;
    const QDir src(srcRoot);
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                            QRegularExpression::MultilineOption);
    QDirIterator files(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList paths;
    while (files.hasNext()) paths << src.relativeFilePath(files.next());
    paths.sort();
    for (const QString& path : paths) {
        const QString from = folderOf(l, path);
        if (from.isEmpty()) {
            out << QStringLiteral("src/%1 lies in no folder of the layer order").arg(path);
            continue;
        }
        QFile f(src.filePath(path));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            out << QStringLiteral("src/%1 cannot be read").arg(path);
            continue;
        }
        auto it = include.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext()) {
            const QString named = it.next().captured(1);
            QString target = QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + named);
            if (!QFileInfo(src.filePath(target)).isFile()) target = QDir::cleanPath(named);
            const QString full = QDir::cleanPath(src.absoluteFilePath(target));
            if (!QFileInfo(full).isFile()) continue;  // a header of the system or a library
            if (!full.startsWith(src.absolutePath() + QLatin1Char('/'))) {
                const QDir project(src.absoluteFilePath(QStringLiteral("..")));
                out << QStringLiteral("src/%1 includes %2: a file outside src/").arg(path, project.relativeFilePath(full));
                continue;
            }
            if (isUserInterface(target) && !isUserInterface(path))
                out << QStringLiteral("src/%1 includes %2: a window, from outside windows/").arg(path, target);
            const QString to = folderOf(l, target);
            if (to.isEmpty() || to == from) continue;
            const int a = l.steps.at(from), b = l.steps.at(to);
            if (b < a) continue;
            out << QStringLiteral("src/%1 includes %2: %3 is %4 %5")
                       .arg(path, target, to, b > a ? QStringLiteral("above") : QStringLiteral("beside"), from);
        }
    }
    return out;
}

std::string lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

}  // namespace

// A fixture tree with one include of each kind: each that leaves its folder the wrong way, or
// reaches into a windows/ folder from outside, is found, in whatever spelling; those that go
// down or stay at home are not.
TEST(LayerOrder, TheCheckFindsEveryIncludeThatGoesUpOrSideways) {
    const QString fixture = kProject + QStringLiteral("/tests/layers/fixture");
    const Layering l = readLayering(fixture + QStringLiteral("/README.md"), fixture + QStringLiteral("/src"));
    ASSERT_TRUE(l.problems.isEmpty()) << lines(l.problems);
    EXPECT_EQ(l.steps.at(QStringLiteral("core")), 0);
    EXPECT_EQ(l.steps.at(QStringLiteral("worksheets/a")), 2);
    EXPECT_EQ(l.steps.at(QStringLiteral("worksheets/b")), 2);
    EXPECT_EQ(l.steps.at(QStringLiteral("app")), 4);

    const QStringList found = layerViolations(l, fixture + QStringLiteral("/src"));
    const QStringList expected = {
        "src/core/angled.h includes shell/report.h: shell is above core",
        "src/core/upward.cpp includes core/windows/grid.h: a window, from outside windows/",
        "src/core/upward.cpp includes shell/report.h: shell is above core",
        "src/core/windows/relative.cpp includes worksheets/a/sheet.h: worksheets/a is above core",
        "src/stray/lost.cpp lies in no folder of the layer order",
        "src/worksheets/b/sideways.cpp includes worksheets/a/sheet.h: worksheets/a is beside worksheets/b",
    };
    EXPECT_EQ(found, expected) << lines(found);
}

// The order README gives holds for the program: no file includes a folder above its own or a
// sibling worksheet folder, and only windows include windows.
TEST(LayerOrder, TheProgramKeepsTheOrderTheReadmeGives) {
    const QString& root = kProject;
    const Layering l = readLayering(root + QStringLiteral("/README.md"), root + QStringLiteral("/src"));
    ASSERT_TRUE(l.problems.isEmpty()) << lines(l.problems);
    ASSERT_EQ(l.steps.at(QStringLiteral("core")), 0);

    const QStringList found = layerViolations(l, root + QStringLiteral("/src"));
    EXPECT_TRUE(found.isEmpty()) << lines(found);
}

// An include that leads out of src, beside the file or from src, whatever the spelling: the
// program would be built from a file that is not the program's (a test's header). Those that
// stay in src, and a system header, are not found.
TEST(LayerOrder, AnIncludeOutsideSrcIsFound) {
    const QString fixture = kProject + QStringLiteral("/tests/layers/outside_fixture");
    const Layering l = readLayering(fixture + QStringLiteral("/README.md"), fixture + QStringLiteral("/src"));
    ASSERT_TRUE(l.problems.isEmpty()) << lines(l.problems);

    const QStringList found = layerViolations(l, fixture + QStringLiteral("/src"));
    const QStringList expected = {
        "src/core/borrows.cpp includes tests/support/helper.h: a file outside src/",
        "src/shell/report.h includes tests/support/helper.h: a file outside src/",
    };
    EXPECT_EQ(found, expected) << lines(found);
}

// The files with which the program makes, locks, journals and removes files (core/files/) lie at
// the bottom of the core, in this order, lowest first: each includes of the program only those
// before it, so that each reads alone and none reaches up to what is built on it (the database,
// the failure texts) or round to itself.
TEST(LayerOrder, TheFileLayerIncludesOnlyDownward) {
    const QStringList order = {"core/files/write_failure", "core/files/file_kinds",   "core/files/sidecars",
                               "core/files/file_lock",     "core/files/file_create",  "core/files/file_writing",
                               "core/files/file_journal",  "core/files/beside_file",  "core/files/own_leftovers"};
    const QDir src(kProject + QStringLiteral("/src"));
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (qsizetype i = 0; i < order.size(); ++i) {
        for (const char* suffix : {".h", ".cpp"}) {
            const QString path = order[i] + QLatin1String(suffix);
            QFile f(src.filePath(path));
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                found << QStringLiteral("src/%1 cannot be read").arg(path);
                continue;
            }
            auto it = include.globalMatch(QString::fromUtf8(f.readAll()));
            while (it.hasNext()) {
                const QString named = it.next().captured(1);
                if (!QFileInfo(src.filePath(named)).isFile()) continue;  // a header of the system or a library
                const QString unit = named.left(named.lastIndexOf(QLatin1Char('.')));
                const qsizetype at = order.indexOf(unit);
                if (at < 0 || at > i)
                    found << QStringLiteral("src/%1 includes %2: %3")
                                 .arg(path, named, at < 0 ? QStringLiteral("not of the file layer")
                                                          : QStringLiteral("above it"));
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << lines(found);
}
