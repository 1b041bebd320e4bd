// The commands a preparer runs, timed on four report sizes: the 61 default cost centers; 150
// cost centers with 300 A-1 and 200 A-3 lines; 610 cost centers (nine components on every
// line); and the largest list the cost-center rules allow, 6,099 cost centers of which 1,399
// are general service (B-1 with 1,405 columns); and the allocation at 150 cost centers with 40
// general service and every statistic filled, on the file and in memory; what each check of a
// whole report costs (Open's, the import's, the ECR build's); and Open's refusal of a
// named pipe or folder under a report's name; an entry in the edit windows of A and B-1 with
// and without their view windows open; and the import of a report of 2,013 cost centers into a
// new one, against its CPU time. Each benchmark reports the peak memory of the
// process so far ("peak_MB"); each command the disk syncs it asks for ("syncs": every sync of the
// process, whichever part of the program or library asks, a request to begin writing a file's
// bytes out included; "sqlite_syncs": those of SQLite alone, a file's or a folder's each one) and
// the time it waited for them ("sync_wait_ms"). The long commands are timed against their
// floors, one after the other in each iteration ("ms" and "floor_ms", the medians, and
// "to_floor"): Calculate Entire CRF, the edit
// checks and a cost-center change against the same work on a copy of the report in memory, Build
// an ECR file against its two files' bytes written and sealed; Print Entire CRF by the CPU time of
// the process ("cpu_ms", every thread) against that of writing its file's bytes in the same pieces
// as the print writes them ("floor_cpu_ms"; "to_floor" the one over the other; the wall time of
// either swings with the page cache) and beside that of reading B and B-1 alone
// ("tables_read_cpu_ms"); with the longest stretch in which they did not let the
// window system run ("longest_gap_ms"), and Close and Open with it too.
//
// Run: report_size_bench [--benchmark_filter=/610]. The largest size runs one iteration, three
// for a command against its floor. BREVANE_BENCH_SYNC_MS=20 makes every sync take 20 ms more,
// as on a disk whose syncs are slow (a USB stick): "sync_wait_ms" is then what a command waits.
// BREVANE_BENCH_ENGINE_READS=1 leaves every read of records to the database engine (the print's
// reading of B and B-1, the comparison of a killed run's copy, the field-rule pass): run with and
// without it, in turn, to time what reading the records straight from the pages saves.

#include "core/catalogue.h"
#include "core/db/table_records.h"
#include "core/files/file_journal.h"
#include "core/identity.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/windows/dispatcher.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/cost_centers.h"
#include "ecr/ecr_build.h"
#include "ecr/fingerprint.h"
#include "import/cost_center_mapping.h"
#include "import/import_run.h"
#include "editchecks/edit_checks.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/print_all.h"
#include "shell/report_file.h"
#include "shell/report_leftovers.h"
#include "shell/report_judgement.h"
#include "shell/report_tables.h"
#include "worksheets/b/worksheet_b1.h"
#include "file_safety.h"
#include "support/kill_steps.h"
#include "support/recorders.h"
#include "support/settings_apart.h"
#include "support/worksheet_tables.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace brevane;

// Every sync the process asks of the system, whichever part asks (SQLite, the program's own
// files, the settings): fsync, fdatasync and sync_file_range (a request to begin writing a range
// out, or to wait for it) are taken here before the C library's own, counted with the time they
// take, and those SQLite asks counted apart, by the library the call comes from. Nothing stands in
// front of the database engine: it runs on its own file layer, as the program ships, and each call
// goes on to the C library's own with its arguments and gives back its answer, so that the
// program sees the same. BREVANE_BENCH_SYNC_MS=20 makes each take 20 ms more, as on a disk whose
// sync takes that long (a USB stick).
namespace {
std::atomic<long long> processSyncs{0};
std::atomic<long long> sqliteSyncs{0};
std::atomic<long long> syncNanoseconds{0};
int slowSyncMs = 0;
template <class F>
F systemCall(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
// The library SQLite is loaded from (the build links it as one of its own), by where it lies.
const void* sqliteLibrary() {
    static const void* base = [] {
        Dl_info info{};
        return ::dladdr(reinterpret_cast<const void*>(&sqlite3_libversion), &info) != 0 ? info.dli_fbase : nullptr;
    }();
    return base;
}
// Whether the code at the address lies in SQLite's library.
bool inSqlite(const void* code) {
    Dl_info info{};
    return ::dladdr(code, &info) != 0 && info.dli_fbase != nullptr && info.dli_fbase == sqliteLibrary();
}
template <class Sync>
int timedSync(const void* caller, Sync&& sync) {
    const auto t = std::chrono::steady_clock::now();
    const int rc = sync();
    if (slowSyncMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowSyncMs));
    ++processSyncs;
    if (inSqlite(caller)) ++sqliteSyncs;
    syncNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count();
    return rc;
}
}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = systemCall<int (*)(int)>("fsync");
    return timedSync(__builtin_return_address(0), [&] { return real(fd); });
}

extern "C" int fdatasync(int fd) {
    static const auto real = systemCall<int (*)(int)>("fdatasync");
    return timedSync(__builtin_return_address(0), [&] { return real(fd); });
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t bytes, unsigned int flags) {
    static const auto real = systemCall<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    return timedSync(__builtin_return_address(0), [&] { return real(fd, offset, bytes, flags); });
}

namespace {

// The syncs of the parts of a benchmark that run the command, per iteration, and the time the
// command waited for them ("sync_wait_ms").
class Syncs {
public:
    void start() {
        all0_ = processSyncs;
        sqlite0_ = sqliteSyncs;
        nanoseconds0_ = syncNanoseconds;
    }
    void stop() {
        all_ += processSyncs - all0_;
        sqlite_ += sqliteSyncs - sqlite0_;
        nanoseconds_ += syncNanoseconds - nanoseconds0_;
    }
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["syncs"] = static_cast<double>(all_) / n;
        state.counters["sqlite_syncs"] = static_cast<double>(sqlite_) / n;
        state.counters["sync_wait_ms"] = static_cast<double>(nanoseconds_) / 1e6 / n;
    }

private:
    long long all0_ = 0, sqlite0_ = 0, all_ = 0, sqlite_ = 0, nanoseconds0_ = 0, nanoseconds_ = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A command's times and those of its floor, one of each per iteration, taken one after the
// other so that both meet the machine alike: "ms" and "floor_ms" are their medians (or the names
// given), "to_floor" the one over the other.
class AgainstFloor {
public:
    void command(double ms) { command_.push_back(ms); }
    void floor(double ms) { floor_.push_back(ms); }
    void report(benchmark::State& state, const char* command = "ms", const char* floor = "floor_ms") const {
        if (command_.empty() || floor_.empty()) return;
        state.counters[command] = median(command_);
        state.counters[floor] = median(floor_);
        state.counters["to_floor"] = median(command_) / median(floor_);
    }

private:
    std::vector<double> command_, floor_;
};

// The longest stretch of a command without a yield to the window system or a status line
// ("longest_gap_ms"): its windows stay painted when this is short. The yield and the status line
// given to the command record it.
class Gaps {
public:
    void start() { last_ = std::chrono::steady_clock::now(); }
    void mark() {
        const auto t = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(t - last_).count());
        last_ = t;
    }
    std::function<void()> yield() {
        return [this] { mark(); };
    }
    std::function<void(const QString&)> status() {
        return [this](const QString&) { mark(); };
    }
    void report(benchmark::State& state) const { state.counters["longest_gap_ms"] = longest_; }

private:
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

// A printer that takes every page as it comes and keeps nothing.
class DiscardingPrinter : public PrinterPort {
public:
    bool isAvailable() override { return true; }
    void print(const PrintJob&) override {}
    void printPages(const PrintJob&, PageSource& pages) override {
        PrintedPage page;
        while (pages.next(page)) ++printed;
    }
    long long printed = 0;
};

// The peak before the system's high-water mark was last set back (setBackResidentPeak).
double peakSetBack = 0;

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::max(static_cast<double>(u.ru_maxrss) / 1024.0, peakSetBack);
}

// The resident memory of the process now, and its most since the high-water mark was last set
// back to now (where the system lets a process set it back): what one command takes at most.
double residentNowMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}
bool setBackResidentPeak() {
    peakSetBack = peakMegabytes();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
double residentPeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Components per standard line for each size (2,013 cost centers: the report an import reads);
// line 4 is divided into components (4.01 keeps its data and accumulated-cost labels), every
// other line keeps its own row.
int componentsFor(int size) {
    switch (size) {
    case 610: return 9;
    case 2013: return 32;
    case 6099: return 99;
    default: return 0;
    }
}

// Extends the default list of a new report to the size, before any worksheet is made.
void growList(db::Database& d, int size) {
    db::Transaction tx(d);
    const int k = componentsFor(size);
    if (k > 0) {
        d.exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4");
        const auto lines = d.query("SELECT LineNum, CCType FROM CostCenters ORDER BY LineNum");
        for (const auto& r : lines) {
            const int line = static_cast<int>(r[0].toDouble());
            const int first = line == 4 ? 2 : 1;
            const int last = line == 4 ? std::min(k + 1, 99) : k;
            for (int c = first; c <= last; ++c) {
                const double n = CCRound(line + c / 100.0);
                d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                       "VALUES (?, ?, ?, ?, ?, 'U', 1)",
                       {n, n, QStringLiteral("Component %1").arg(n, 0, 'f', 2), GetCCGroup(n), r[1]});
            }
        }
    } else if (size == 150) {
        // 89 components of the non-reimbursable lines 45 to 53.
        for (int i = 0; i < 89; ++i) {
            const double n = CCRound(45 + i / 10 + (i % 10 + 1) / 100.0);
            d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                   "VALUES (?, ?, ?, ?, 'N', 'U', 1)",
                   {n, n, QStringLiteral("Sub-line %1").arg(i + 1), GetCCGroup(n)});
        }
    }
    tx.commit();
}

// The new-report build's makes over the list, in the builder's order.
void makeWorksheets() {
    auto& d = ws().db();
    db::Transaction tx(d);
    MAKE_HeaderLines();
    test::runCatalogueMake(QStringLiteral("A"));
    test::runCatalogueMake(QStringLiteral("Sp1"));
    for (const QString& item : NewReportLaterItems(ws().FiscalYearStart)) test::runCatalogueMake(item);
    MakeReportLogs();
    tx.commit();
}

void fillEntries(db::Database& d, int size) {
    db::Transaction tx(d);
    d.exec("UPDATE A SET Salaries = 1000 + LineNum, Other = 500 WHERE LineNum < 65");
    if (size == 150) {
        std::vector<double> ccs;
        for (const auto& r : d.query("SELECT CCNum FROM CostCenters ORDER BY LineNum")) ccs.push_back(r[0].toDouble());
        const size_t n = ccs.size();
        for (int i = 1; i <= 300; ++i)
            d.exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                   "VALUES (?, ?, 'Entry', 'A', ?, ?, ?, ?)",
                   {i, (i - 1) % 29 + 1, ccs[i % n], 100 + i, ccs[(i * 7) % n], 100 + i});
        // 198 lines of "other adjustments" beside the form's own lines of A-3.
        int k = 0;
        for (int group : {18, 19})
            for (int sub = 1; sub <= 99; ++sub, ++k)
                d.exec("INSERT INTO A3 (LineNum, Description, Amount, CCNum) VALUES (?, 'Other Adjustment', ?, ?)",
                       {CCRound(group + sub / 100.0), -(k + 1) * 10, ccs[(k * 3) % n]});
    }
    tx.commit();
}

struct SizedReport {
    std::unique_ptr<test::NewReport> report;
    bool calculated = false;
    double firstCalculationMs = 0;
    explicit SizedReport(int size) : report(std::make_unique<test::NewReport>()) {
        growList(report->db(), size);
        makeWorksheets();
        fillEntries(report->db(), size);
    }
};

// One report file at a time: the working state holds one.
std::unique_ptr<SizedReport> current;
int currentSize = 0;

SizedReport& reportOf(int size) {
    if (!current || currentSize != size) {
        current.reset();
        current = std::make_unique<SizedReport>(size);
        currentSize = size;
    }
    return *current;
}

void dropReport() { current.reset(); }

void finish(benchmark::State& state) {
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["cost_centers"] = static_cast<double>(ws().db().scalar("SELECT count(*) FROM CostCenters").toInt());
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Swaps the report's connection for one to a copy of the report held in memory alone, to time
// a command's work without the file (its journal, its syncs and its reads): its floor.
class InMemory {
public:
    InMemory() : memory_(db::Database::inMemoryCopy(ws().db())) {}
    // Runs the work on the copy.
    template <class F>
    auto run(F&& work) {
        std::swap(ws().CrfDatabase, memory_);
        struct Back {
            std::unique_ptr<db::Database>& memory;
            ~Back() { std::swap(ws().CrfDatabase, memory); }
        } back{memory_};
        return work();
    }

private:
    std::unique_ptr<db::Database> memory_;
};


// A general-service component of line 13 added and deleted again (on a full line 13, deleted
// and added again); each timed on its own; and the same on the in-memory copy, their floor.
void BM_AddAndDeleteComponent(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    reportOf(size);
    InMemory memory;
    double addMs = 0, deleteMs = 0;
    Syncs syncs;
    AgainstFloor times;
    // Adds and deletes, in the order the line allows; true when both were made.
    const auto addAndDelete = [&](bool timedApart) {
        const bool full = LineIsFull(13);
        bool made = true;
        auto add = [&] {
            const auto t = Clock::now();
            made = InsertCostCenter(13.01) && made;
            if (timedApart) addMs += msSince(t);
        };
        auto del = [&] {
            const auto t = Clock::now();
            made = DeleteCostCenter(13.01, 0) && made;
            if (timedApart) deleteMs += msSince(t);
        };
        if (full) {
            del();
            add();
        } else {
            add();
            del();
        }
        return made;
    };
    for (auto _ : state) {
        syncs.start();
        auto t = Clock::now();
        if (!addAndDelete(true)) state.SkipWithError("the component could not be added and deleted");
        const double ms = msSince(t);
        syncs.stop();
        times.command(ms);
        state.SetIterationTime(ms / 1000.0);
        memory.run([&] {
            t = Clock::now();
            if (!addAndDelete(false)) state.SkipWithError("the component could not be added and deleted in memory");
            times.floor(msSince(t));
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["add_ms"] = addMs / n;
    state.counters["delete_ms"] = deleteMs / n;
    syncs.report(state);
    times.report(state);
    finish(state);
}

// The worksheets of a new report made over the list (the list itself is written untimed).
void BM_NewReportBuild(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    dropReport();
    for (auto _ : state) {
        state.PauseTiming();
        auto r = std::make_unique<test::NewReport>();
        growList(r->db(), size);
        state.ResumeTiming();
        makeWorksheets();
        state.PauseTiming();
        finish(state);
        r.reset();
        state.ResumeTiming();
    }
}

// The whole new-report command on the default list, file handling included.
void BM_CreateNewCrf(benchmark::State& state) {
    dropReport();
    test::ServicesScope scope;
    int k = 0;
    Syncs syncs;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        NewReportRequest req;
        req.path = dir.filePath(QStringLiteral("New%1.CRF").arg(++k));
        req.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
        state.ResumeTiming();
        syncs.start();
        if (!CreateNewCrf(req).created) state.SkipWithError("the new report could not be made");
        syncs.stop();
        state.PauseTiming();
        ws().CrfDatabase.reset();
        ws().CrfPath.clear();
        state.ResumeTiming();
    }
    syncs.report(state);
    state.counters["peak_MB"] = peakMegabytes();
}

// Open of a named pipe (0) or a folder (1) under a report's name: refused at once, by what it
// is, without a read of it.
void BM_OpenRefusesANonFile(benchmark::State& state) {
    dropReport();
    test::ServicesScope scope;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NotAFile.CRF"));
    if (state.range(0) == 0 ? ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0 : !QDir().mkdir(path)) {
        state.SkipWithError("the pipe or folder could not be made");
        return;
    }
    for (auto _ : state)
        if (OpenReportFile(path, QStringLiteral("Brevane 2088")).kind != OpenResult::NotAReport) {
            state.SkipWithError("it was not refused");
            break;
        }
}

// Calculate Entire CRF as a preparer runs it again and again: after an entry (one salary of
// worksheet A changed, untimed), and the same on the in-memory copy, its floor. The report's
// first calculation, which writes every statistic and allocation for the first time, is timed
// once on its own ("first_ms").
void BM_CalculateEntireCrf(benchmark::State& state) {
    auto& report = reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!report.calculated) {
        const auto t = Clock::now();
        if (!CalcAll({})) state.SkipWithError("the calculation did not run");
        report.firstCalculationMs = msSince(t);
        report.calculated = true;
    }
    InMemory memory;
    double salary = ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble();
    Syncs syncs;
    Gaps gaps;
    AgainstFloor times;
    CalcAllSurroundings around;
    around.yield = gaps.yield();
    around.showStatus = gaps.status();
    for (auto _ : state) {
        ++salary;
        const auto entry = [&] { ws().db().exec("UPDATE A SET Salaries = ? WHERE LineNum = 5", {salary}); };
        state.PauseTiming();
        entry();
        state.ResumeTiming();
        syncs.start();
        gaps.start();
        auto t = Clock::now();
        if (!CalcAll(around)) state.SkipWithError("the calculation did not run");
        times.command(msSince(t));
        syncs.stop();
        state.PauseTiming();
        memory.run([&] {
            entry();
            t = Clock::now();
            if (!CalcAll({})) state.SkipWithError("the calculation did not run in memory");
            times.floor(msSince(t));
        });
        state.ResumeTiming();
    }
    syncs.report(state);
    gaps.report(state);
    times.report(state);
    state.counters["first_ms"] = report.firstCalculationMs;
    finish(state);
}

// The edit checks that follow the calculation in Calculate Entire CRF (the results window
// aside), and the same on the in-memory copy, their floor.
void BM_EditChecks(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!ws().db().tableExists(QStringLiteral("B"))) CalcAll({});
    InMemory memory;
    Syncs syncs;
    AgainstFloor times;
    for (auto _ : state) {
        syncs.start();
        auto t = Clock::now();
        benchmark::DoNotOptimize(RunEditChecks());
        times.command(msSince(t));
        syncs.stop();
        state.PauseTiming();
        memory.run([&] {
            t = Clock::now();
            benchmark::DoNotOptimize(RunEditChecks());
            times.floor(msSince(t));
        });
        state.ResumeTiming();
    }
    syncs.report(state);
    times.report(state);
    state.counters["findings"] = static_cast<double>(ws().db().scalar("SELECT count(*) FROM Error").toInt());
    finish(state);
}

// The floor of files a command writes: their bytes written each in one piece to a new file
// beside them and closed, and, with seal, each file then sealed (read whole) as the ECR build
// seals its files. The copies go afterwards.
double bytesFloorMs(const QStringList& files, bool seal = false) {
    std::vector<QByteArray> bytes;
    for (const QString& path : files) {
        QFile in(path);
        bytes.push_back(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    QStringList copies;
    for (const QString& path : files) copies << path + QStringLiteral(".floor");
    const auto t = Clock::now();
    for (size_t i = 0; i < bytes.size(); ++i) {
        QFile out(copies[static_cast<qsizetype>(i)]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes[i]) != bytes[i].size()) return 0;
        out.close();
        if (seal) {
            const auto mode = i == 0 ? FingerPrinter::EcrFile : FingerPrinter::PrintImageFile;
            const QString& copy = copies[static_cast<qsizetype>(i)];
            if (StandInFingerPrinter().seal(copy, copy, mode, {}).status != 0) return 0;
        }
    }
    const double ms = msSince(t);
    for (const QString& copy : copies) QFile::remove(copy);
    return ms;
}

// The CPU time the process has taken so far, every thread's, in milliseconds.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The floor of a print: the bytes of its file written to a new file beside it as the print
// writes its own (the lines of kPrintPieceBytes and more at a time, the system asked every
// kPrintWriteBackBytes to begin writing them out, the file synced before it is closed), and
// the CPU time that took. The copy goes afterwards; 0 when it could not be written.
double printFloorCpuMs(const QByteArray& bytes, const QString& printed) {
    const QByteArray copy = QFile::encodeName(printed + QStringLiteral(".floor"));
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    const double cpu = processCpuMs();
    const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool written = fd >= 0;
    for (qsizetype at = 0, onTheWay = 0; written && at < size;) {
        // A piece ends with the first line that reaches its size.
        const qsizetype last = std::min(at + kPrintPieceBytes - 1, size - 1);
        const auto* lf = static_cast<const char*>(std::memchr(data + last, '\n', static_cast<size_t>(size - last)));
        const qsizetype end = lf ? lf - data + 1 : size;
        written = ::write(fd, data + at, static_cast<size_t>(end - at)) == end - at;
        at = end;
        if (at - onTheWay >= kPrintWriteBackBytes) {
            ::sync_file_range(fd, onTheWay, at - onTheWay, SYNC_FILE_RANGE_WRITE);
            onTheWay = at;
        }
    }
    if (fd >= 0) written = ::fdatasync(fd) == 0 && ::close(fd) == 0 && written;
    const double ms = processCpuMs() - cpu;
    ::unlink(copy.constData());
    return written && size > 0 ? ms : 0;
}

// The CPU time of reading every amount of B and B-1 once, as their prints read them (a batch of
// rows at a time, each cell a stored number or Null): the part of a print that the database's
// reading takes whatever the print does with what it reads.
double allocationTablesReadCpuMs() {
    const double cpu = processCpuMs();
    double sum = 0;
    for (const char* table : {"B", "B1"}) {
        const int fields = static_cast<int>(ws().db().fieldNames(table).size());
        ws().db().forEachRowInPieces(
            QStringLiteral("SELECT rowid, * FROM %1").arg(table), 64,
            [&](const db::RowView& r) {
                for (int k = 6; k <= fields; ++k)
                    if (const auto v = r.storedNumber(k))
                        sum += *v;
                    else
                        sum += r.isNull(k) ? 0 : 1;
            },
            [] {});
    }
    benchmark::DoNotOptimize(sum);
    return processCpuMs() - cpu;
}

// Print Entire CRF, its CPU time against the floor of its bytes written as it writes them
// ("floor_cpu_ms"), and its wall time ("ms"); "tables_read_cpu_ms" the CPU time of reading B and
// B-1 through the engine alone; the most memory resident during the print ("print_peak_MB",
// where the system lets it be measured) and just before it ("print_base_MB").
void BM_PrintEntireCrf(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    test::PrinterScope printerScope(std::make_shared<DiscardingPrinter>());
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    auto& boxes = current->report->r.scope.user->boxes;
    const size_t before = boxes.size();
    const QString printed = ws().CrfFolder + QStringLiteral("/") + ws().ProviderNumber + QStringLiteral(".PRT");
    Syncs syncs;
    Gaps gaps;
    AgainstFloor cpu;
    std::vector<double> wall, tablesRead;
    double printBase = 0, printPeak = 0;
    bool peakMeasured = true;
    for (auto _ : state) {
        printBase = std::max(printBase, residentNowMegabytes());
        peakMeasured = setBackResidentPeak() && peakMeasured;
        syncs.start();
        gaps.start();
        const double cpu0 = processCpuMs();
        const auto t = Clock::now();
        PrintEntireCrf(0, gaps.status(), gaps.yield());
        wall.push_back(msSince(t));
        cpu.command(processCpuMs() - cpu0);
        syncs.stop();
        printPeak = std::max(printPeak, residentPeakMegabytes());
        state.PauseTiming();
        // The lesser of two writings: the system's own work on its page cache now and then
        // takes a writing's CPU time up severalfold.
        QFile in(printed);
        const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        const double floor = std::min(printFloorCpuMs(bytes, printed), printFloorCpuMs(bytes, printed));
        if (floor <= 0) state.SkipWithError("the print file could not be written again");
        cpu.floor(floor);
        tablesRead.push_back(allocationTablesReadCpuMs());
        state.ResumeTiming();
    }
    syncs.report(state);
    gaps.report(state);
    cpu.report(state, "cpu_ms", "floor_cpu_ms");
    state.counters["ms"] = median(wall);
    state.counters["tables_read_cpu_ms"] = median(tablesRead);
    state.counters["print_base_MB"] = printBase;
    if (peakMeasured) state.counters["print_peak_MB"] = printPeak;
    if (boxes.size() != before) state.SkipWithError(qPrintable(boxes.back().prompt));
    state.counters["print_KB"] = static_cast<double>(QFileInfo(printed).size()) / 1024.0;
    finish(state);
}

// Build an ECR file: the records, the whole-report print into the print-image file and both
// seals, at a clock that reads second 0 (no wait); the S print goes nowhere. Its floor: the
// bytes of both files written in one piece each, and each sealed. "integrity_ms" is the
// database layer's integrity check of the report alone (the engine's, its fields' rules aside;
// untimed in the build), "to_floor_with_check" the build's ratio were it to run one such pass
// too; "integrity_with_rules_ms" the engine's check with every field's rules evaluated again.
void BM_BuildEcrFile(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    test::PrinterScope printerScope(std::make_shared<DiscardingPrinter>());
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    auto& boxes = current->report->r.scope.user->boxes;
    const size_t before = boxes.size();
    Gaps gaps;
    EcrBuildSurroundings around;
    around.clock = current->report->r.scope.clock;
    around.printS = [](const QString&, const QString&, const QString&, const QString&) {};
    around.yield = gaps.yield();
    // The ECR file's own part ends where the print-image file begins.
    Clock::time_point started, recordsDone;
    around.showStatus = [&](const QString& t) {
        gaps.mark();
        if (t == QLatin1String("Process The PI File")) recordsDone = Clock::now();
    };
    double recordsMs = 0, integrityMs = 0, withRulesMs = 0;
    const QString path = ws().CrfFolder + QStringLiteral("/CM123456.26A");
    Syncs syncs;
    AgainstFloor times;
    for (auto _ : state) {
        syncs.start();
        gaps.start();
        started = Clock::now();
        const EcrBuildResult r = BuildEcrFiles(path, around);
        times.command(msSince(started));
        syncs.stop();
        if (!r.built) state.SkipWithError(qPrintable(boxes.back().prompt));
        recordsMs += std::chrono::duration<double, std::milli>(recordsDone - started).count();
        state.PauseTiming();
        times.floor(bytesFloorMs({r.ecrPath, r.piPath}, true));
        auto t = Clock::now();
        if (!ws().db().integrityCheck()) state.SkipWithError("the report fails the integrity check");
        integrityMs += msSince(t);
        t = Clock::now();
        if (ws().db().scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            state.SkipWithError("the report fails the integrity check with its rules");
        withRulesMs += msSince(t);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["records_ms"] = recordsMs / n;
    state.counters["integrity_ms"] = integrityMs / n;
    state.counters["integrity_with_rules_ms"] = withRulesMs / n;
    syncs.report(state);
    gaps.report(state);
    times.report(state);
    if (state.counters.count("to_floor"))
        state.counters["to_floor_with_check"] =
            (state.counters["ms"] + state.counters["integrity_ms"]) / state.counters["floor_ms"];
    if (boxes.size() != before) state.SkipWithError(qPrintable(boxes.back().prompt));
    state.counters["ecr_KB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
    finish(state);
}

// The seal of a print-image file of the given megabytes (print lines of plain text; the print
// of 610 cost centers is about 4 MB, that of 6,099 about 380 MB), the file just written and
// still in the page cache as the build leaves it. Only the seal is timed.
void BM_SealPrintImage(benchmark::State& state) {
    const qint64 bytes = state.range(0) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PI123456.26A"));
    const QByteArray line = "    Line 1.01  Component 1.01          1,234,567     2,345,678     3,456,789\r\n";
    const QByteArray block = line.repeated(static_cast<qsizetype>((1 << 20) / line.size()));
    double sealMs = 0;
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) state.SkipWithError("the file could not be written");
        for (qint64 n = 0; n < bytes; n += block.size()) f.write(block);
        f.close();
        const auto t = Clock::now();
        if (StandInFingerPrinter().seal(path, path, FingerPrinter::PrintImageFile, {}).status != 0)
            state.SkipWithError("the file could not be sealed");
        const double ms = msSince(t);
        sealMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["seal_ms"] = sealMs / static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20) / (state.counters["seal_ms"] / 1000.0);
    state.counters["peak_MB"] = peakMegabytes();
}

// Close with the integrity check and the compaction, held as the Close command holds it, with
// the longest stretch in which it did not let the window system run ("longest_gap_ms", up to
// its return) and the CPU time of the process meanwhile ("cpu_ms", every thread's); the report
// is opened again untimed.
void BM_CloseReport(benchmark::State& state) {
    auto& r = reportOf(static_cast<int>(state.range(0)));
    const QString path = r.report->r.path();
    Syncs syncs;
    Gaps gaps;
    double cpuMs = 0;
    for (auto _ : state) {
        syncs.start();
        CloseResult c;
        const double cpu0 = processCpuMs();
        {
            const LongOperation compacting(gaps.yield());
            gaps.start();
            c = CloseReportFile(gaps.status());
            gaps.mark();
        }
        cpuMs += processCpuMs() - cpu0;
        syncs.stop();
        if (!c.compacted) state.SkipWithError(qPrintable(c.problem));
        state.PauseTiming();
        ws().CrfDatabase = db::Database::openReport(path);
        ws().setPath(path);
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    syncs.report(state);
    gaps.report(state);
    finish(state);
}

// A bare open of the report file, for a floor to Open's time: one connection that reads the
// schema and the identity record, as any program that opens the file must.
double bareOpenMs(const QString& path) {
    const auto t = Clock::now();
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return 0;
    }
    bool read = true;
    for (const char* sql : {"SELECT count(*) FROM sqlite_master", "SELECT * FROM Master"}) {
        sqlite3_stmt* st = nullptr;
        read = read && sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return read ? msSince(t) : 0;
}

// The engine's own check of the whole file as the sqlite3 shell runs it, for a floor to Open's
// time after another program's change: a connection of the engine's at its default settings (its
// own cache, none of the program's), which reads the schema, and "PRAGMA ignore_check_constraints
// = 1; PRAGMA integrity_check" (the check of pages, free list, indexes and NOT NULL; a field's rules
// are Open's own pass). Its time, from the open to the close; 0 when the file does not pass it.
double engineCheckMs(const QString& path) {
    const auto t = Clock::now();
    sqlite3* h = nullptr;
    bool passed = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) ==
                      SQLITE_OK &&
                  sqlite3_exec(h, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    passed = passed && sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) &&
             std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0 &&
             sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return passed ? msSince(t) : 0;
}

// A whole compaction of the report at path beside it, that a kill left before it took the
// report's name.
void leaveCompaction(const QString& path) {
    const QFileInfo f(path);
    test::leaveCompaction(path, f.path(), QStringLiteral(".") + f.fileName() + QStringLiteral(".Bench1.compact"));
}

// The file and its journal as the program writing the report leaves them when it is killed in the
// middle of a change that had written pages of the file already (its cache too small for the
// change): a crash's picture, taken while the change is under way, written back once it is undone.
bool leaveAChangeNeverFinished(const QString& path) {
    QByteArray file, journal;
    bool changed = false;
    try {
        // The program's own change, larger than its cache, so that pages reach the file before it
        // ends; its journal and the file taken as it stands, and undone.
        auto d = db::Database::openReport(path);
        d->exec(QStringLiteral("PRAGMA cache_size = 10"));
        db::Transaction change(*d);
        d->exec(QStringLiteral("UPDATE A SET Salaries = Salaries + 1"));
        d->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                               "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / "
                               "100.0, 'Deleted ' || i FROM n"));
        changed = true;
        for (auto [name, bytes] : {std::pair{path, &file}, std::pair{path + QStringLiteral("-journal"), &journal}}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly)) *bytes = f.readAll();
        }
    } catch (const db::DbError&) {
        return false;
    }
    if (!changed || journal.isEmpty()) return false;
    for (auto [name, bytes] : {std::pair{path, &file}, std::pair{path + QStringLiteral("-journal"), &journal}}) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(*bytes) != bytes->size()) return false;
    }
    return true;
}

// Calculate Entire CRF, run by a copy of the program (tests/kill_child) on the report at path, let go
// and calculated before, ended in its commit: its journal whole on the disk and the file half written
// (the middle of the writes to the report after the journal's last sync). The step that ends it is
// found once, by a run counted whole, and kept in killAt: the report taken back is as before, so the
// next run takes the same steps. True when the copy was ended there.
bool leaveCalculationCutShortInItsCommit(const QString& path, int* killAt) {
    const QFileInfo file(path);
    const QString journal = file.fileName() + QStringLiteral("-journal");
    const test::StepKill counted{file.absolutePath(), 0, {}, {QStringLiteral("write"), QStringLiteral("sync")}, false,
                                 true};
    if (*killAt == 0) {
        // Counted on a copy, so that the report itself stays as it is for the run that is ended.
        QTemporaryDir apart;
        const QString copy = apart.filePath(file.fileName());
        if (!QFile::copy(path, copy)) return false;
        test::StepKill there = counted;
        there.folder = apart.path();
        const test::ChildRun whole = test::RunKillChild({QStringLiteral("calculate"), copy}, there, 600000);
        if (!whole.done) return false;
        const std::vector<test::Step> steps = test::StepsOf(whole.steps);
        size_t lastJournalSync = steps.size();
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].kind == QLatin1String("sync") && steps[i].name == journal) lastJournalSync = i;
        std::vector<long> commitWrites;
        for (size_t i = lastJournalSync + 1; i < steps.size(); ++i)
            if (steps[i].kind == QLatin1String("write") && steps[i].name == file.fileName())
                commitWrites.push_back(steps[i].number);
        if (commitWrites.empty()) return false;
        *killAt = static_cast<int>(commitWrites[commitWrites.size() / 2]);
    }
    test::StepKill ends = counted;
    ends.at = *killAt;
    return test::RunKillChild({QStringLiteral("calculate"), path}, ends, 600000).killed &&
           QFileInfo::exists(path + QStringLiteral("-journal"));
}

// The other files a crowded folder holds beside a report.
constexpr int kOthersBeside = 20000;

// While it lives, count empty files named as reports stand beside the report at path.
class OthersBeside {
public:
    OthersBeside(const QString& path, int count) : folder_(QFileInfo(path).absoluteDir()), count_(count) {
        for (int i = 0; i < count_; ++i) QFile(name(i)).open(QIODevice::WriteOnly);
    }
    ~OthersBeside() {
        for (int i = 0; i < count_; ++i) QFile::remove(name(i));
    }
    OthersBeside(const OthersBeside&) = delete;
    OthersBeside& operator=(const OthersBeside&) = delete;

private:
    QString name(int i) const { return folder_.filePath(QStringLiteral("Other Report %1.CRF").arg(i)); }
    QDir folder_;
    int count_;
};

// Open: the file, its identity, its open-time upgrades, B-1's column kinds and the provider
// type, as the Open command runs them. The report is closed untimed before each: by Close, which
// Open then knows again (its values are not read again), or let go and changed by another
// program ("changed" 1), whose every value Open reads, or let go with a journal beside it that
// holds no change ("changed" 2), or with the journal of a change a killed program never finished
// ("changed" 3), or with that of Calculate Entire CRF ended in its commit by a copy of the
// program ("changed" 6, its journal holding every page the calculation changes): the last four are
// checked whole, the last two on a copy with its journal played back, which takes the report's
// name. With a compaction that a killed Close left beside the
// report, which Open judges a copy of it and removes: of the report as Close left it ("changed"
// 4: the same bytes but for the header's counters), or of the report after the program added and
// deleted a component since that Close ("changed" 5: the same rows, other bytes, beside a report
// Open reads whole). "open_ms" is the file's open alone, up to the working state's identity;
// "bare_ms" a bare open of the same file (bareOpenMs, untimed), and "to_bare" the one over the
// other; "check_ms" the engine's own check of the whole file as the sqlite3 shell runs it, at the
// engine's default settings (engineCheckMs, untimed), taken before the journal of "changed" 2 and
// 3 is left beside it; "judge_ms" the judgement of the compaction left beside the report alone
// (untimed), which open_ms holds too. After another program's change the two meet the same file,
// settled: written and synced by that program, read through once (so that neither finds it colder
// in the system's cache than the other), and the same, to the byte counts and times of its
// writing, when each begins; "to_check" is the median of the runs' Open over check,
// "to_check_most" the largest of them; "cpu_ms" and "check_cpu_ms" the processor time of the
// process (every thread) that Open and the check took. Open is held as the Open
// command holds it, with the longest stretch in which it did not let the window system run
// ("longest_gap_ms", up to the return of the file's open); "journal_MB" the size of the journal left
// beside it. "changed" 7 is 6 in a folder that holds kOthersBeside other files as well, as a folder
// of many reports, prints and PDFs does ("files_beside"): Open looks in the folder for what killed
// runs and earlier Opens left.
void BM_OpenReport(benchmark::State& state) {
    auto& r = reportOf(static_cast<int>(state.range(0)));
    const bool crowded = state.range(1) == 7;
    const int how = crowded ? 6 : static_cast<int>(state.range(1));
    const bool leftover = how == 4 || how == 5;
    const QString path = r.report->r.path();
    const OthersBeside others(path, crowded ? kOthersBeside : 0);
    double openMs = 0, bareMs = 0, checkMs = 0, judgeMs = 0, cpuMs = 0, checkCpuMs = 0, journalMb = 0;
    std::vector<double> toCheck;
    double checkOne = 0;
    // The file as the system has it: what it is, how long, and when it was last written.
    const auto fileState = [&path] {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::vector<long long>();
        return std::vector<long long>{static_cast<long long>(st.st_ino), static_cast<long long>(st.st_size),
                                      static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                                      static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec};
    };
    std::vector<long long> settled;
    // The step at which Calculate Entire CRF is ended in its commit, found once for each report.
    static std::map<const void*, int> calculationCommitStep;
    Syncs syncs;
    Gaps gaps;
    for (auto _ : state) {
        state.PauseTiming();
        if (leftover) {
            if (!CloseReportFile().compacted) state.SkipWithError("the report was not compacted");
            if (how == 5) {
                // A component added and deleted again: the wide tables written anew, pages freed.
                const bool opened = OpenReportFile(path, QStringLiteral("Brevane 2088")).kind == OpenResult::Opened;
                const bool full = opened && LineIsFull(13);
                if (!opened || !(full ? DeleteCostCenter(13.01, 0) && InsertCostCenter(13.01)
                                      : InsertCostCenter(13.01) && DeleteCostCenter(13.01, 0)))
                    state.SkipWithError("the report could not be changed");
            }
            ws().releaseReport();
            // The judge alone, then again within Open.
            leaveCompaction(path);
            const auto j = Clock::now();
            const LeftoversDealtWith dealt = RemoveReportLeftovers(QFileInfo(path).path());
            judgeMs += msSince(j);
            if (dealt.removed.isEmpty() || !dealt.kept.empty() || !dealt.unjudged.empty())
                state.SkipWithError("the compaction left beside the report was not removed as a copy of it");
            leaveCompaction(path);
        } else if (how > 0) {
            // Calculate Entire CRF's commit writes the values of a report calculated before.
            if (how == 6 && !r.calculated) {
                if (!CalcAll({})) state.SkipWithError("the calculation did not run");
                r.calculated = true;
            }
            ws().releaseReport();
            db::Database::openReport(path)->exec("UPDATE Master SET Extra_16 = coalesce(Extra_16, 0) + 1");
            if (!db::Database::readFileThroughEngine(path, -1, [](const QByteArray&) { return true; }))
                state.SkipWithError("the report could not be read through");
            settled = fileState();
            const double checkCpu = processCpuMs();
            checkOne = engineCheckMs(path);
            checkCpuMs += processCpuMs() - checkCpu;
            if (checkOne <= 0) state.SkipWithError("the report fails the engine's check");
            checkMs += checkOne;
            if (how == 2) {
                QFile journal(path + QStringLiteral("-journal"));
                if (!journal.open(QIODevice::WriteOnly)) state.SkipWithError("the journal could not be written");
            }
            if (how == 3 && !leaveAChangeNeverFinished(path)) state.SkipWithError("no journal was left");
            if (how == 6 && !leaveCalculationCutShortInItsCommit(path, &calculationCommitStep[r.report.get()]))
                state.SkipWithError("Calculate Entire CRF was not ended in its commit");
            if (how == 3 || how == 6) journalMb += QFileInfo(path + QStringLiteral("-journal")).size() / 1e6;
        } else if (!CloseReportFile().compacted) {
            state.SkipWithError("the report was not compacted");
        }
        if (how == 1 && (settled.empty() || fileState() != settled))
            state.SkipWithError("the report changed between the check and Open");
        state.ResumeTiming();
        syncs.start();
        const double cpu = processCpuMs();
        const auto t = Clock::now();
        OpenResult opened;
        {
            const LongOperation opening(gaps.yield());
            gaps.start();
            opened = OpenReportFile(path, QStringLiteral("Brevane 2088"));
            gaps.mark();
        }
        cpuMs += processCpuMs() - cpu;
        if (opened.kind != OpenResult::Opened) {
            state.SkipWithError(qPrintable(opened.message));
            break;
        }
        const double openOne = msSince(t);
        openMs += openOne;
        if (how > 0 && !leftover && checkOne > 0) toCheck.push_back(openOne / checkOne);
        const QDir folder = QFileInfo(path).dir();
        if (leftover && (!opened.recovered.isEmpty() ||
                         !folder.entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files).isEmpty()))
            state.SkipWithError("the compaction left beside the report was not removed as a copy of it");
        UpgradeReportFile(CarryAddedCostCenter);
        SetB1ColumnKinds();
        LoadProviderType();
        syncs.stop();
        state.PauseTiming();
        const double bare = bareOpenMs(path);
        if (bare <= 0) state.SkipWithError("the bare open failed");
        bareMs += bare;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["open_ms"] = openMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["to_bare"] = bareMs > 0 ? openMs / bareMs : 0;
    state.counters["cpu_ms"] = cpuMs / n;
    if (how > 0 && !leftover) {
        state.counters["check_ms"] = checkMs / n;
        state.counters["check_cpu_ms"] = checkCpuMs / n;
    }
    if (!toCheck.empty()) {
        state.counters["to_check"] = median(toCheck);
        state.counters["to_check_most"] = *std::max_element(toCheck.begin(), toCheck.end());
    }
    if (leftover) state.counters["judge_ms"] = judgeMs / n;
    if (how == 3 || how == 6) state.counters["journal_MB"] = journalMb / n;
    if (crowded) state.counters["files_beside"] = kOthersBeside;
    syncs.report(state);
    gaps.report(state);
    finish(state);
}

// What each check of the whole report costs, on the calculated report, each timed alone: Open's
// (on the connection that is to work on the file: the engine's check of pages, free list and
// indexes, the tables every command reads, the field rules, each value read once against its
// rule, and the report's own rules: "open_check_ms", of which "structure_ms" the engine's check,
// "field_rules_ms" the field-rule pass and "report_rules_ms" the report's own rules), the import's choice of a file (the same judgement of a file to read, on a
// connection of its own: "import_check_ms") and the ECR build's (the engine's check of pages
// and indexes within its read: "ecr_check_ms"). For comparison: the engine's check evaluating
// every field rule itself, one pass but slower on the wide tables ("engine_rules_ms"), and its
// quick check, which Open ran beside a journal before (with the field-rule pass after it:
// "quick_check_ms").
void BM_FileChecks(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!ws().db().tableExists(QStringLiteral("B"))) CalcAll({});
    const QString path = ws().CrfPath;
    double openMs = 0, structureMs = 0, rulesMs = 0, reportRulesMs = 0, importMs = 0, ecrMs = 0, engineRulesMs = 0,
           quickMs = 0;
    for (auto _ : state) {
        {
            auto t = Clock::now();
            auto reader = db::Database::openReport(path, db::Database::Mode::ReadWrite);
            const auto s = Clock::now();
            const db::Database::WholeCheck found = reader->checkWhole();
            structureMs += msSince(s);
            if (!found.passed() || !MissingReportTables(*reader).isEmpty()) state.SkipWithError("Open's checks fail");
            const auto f = Clock::now();
            if (!BrokenFieldRules(*reader, &found).isEmpty()) state.SkipWithError("the field rules fail");
            rulesMs += msSince(f);
            const auto c = Clock::now();
            if (!BrokenReportContent(*reader).isEmpty()) state.SkipWithError("the report's own rules fail");
            reportRulesMs += msSince(c);
            openMs += msSince(t);
        }
        auto t = Clock::now();
        if (JudgeReportFile(path, JudgedFor::Import).verdict != FileVerdict::Sound)
            state.SkipWithError("the import refuses the report");
        importMs += msSince(t);
        t = Clock::now();
        {
            db::Transaction read(ws().db());
            if (!ws().db().integrityCheck()) state.SkipWithError("the report fails the ECR build's check");
        }
        ecrMs += msSince(t);
        {
            auto reader = db::Database::openReport(path, db::Database::Mode::ReadWrite);
            t = Clock::now();
            if (!reader->checkWhole(true).passed()) state.SkipWithError("the engine's check fails");
            engineRulesMs += msSince(t);
            t = Clock::now();
            db::RowsMeetTheirChecks structureOnly(*reader);
            if (reader->scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok"))
                state.SkipWithError("the report fails the quick check");
            quickMs += msSince(t);
        }
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["open_check_ms"] = openMs / n;
    state.counters["structure_ms"] = structureMs / n;
    state.counters["field_rules_ms"] = rulesMs / n;
    state.counters["report_rules_ms"] = reportRulesMs / n;
    state.counters["import_check_ms"] = importMs / n;
    state.counters["ecr_check_ms"] = ecrMs / n;
    state.counters["engine_rules_ms"] = engineRulesMs / n;
    state.counters["quick_check_ms"] = quickMs / n;
    state.counters["report_MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    finish(state);
}

// The allocation at 150 cost centers, 40 of them general service (line 4, Administrative and
// General, allocating by accumulated cost), with every statistic of B-1 filled: Calculate
// Entire CRF with its two allocation runs, on the report file and on a copy of it in memory.
struct AllocationReport {
    std::unique_ptr<test::NewReport> report = std::make_unique<test::NewReport>();
    AllocationReport() {
        auto& d = report->db();
        {
            db::Transaction tx(d);
            // Components of the general-service lines after line 4, one line after another.
            std::vector<int> lines;
            for (const auto& r : d.query("SELECT LineNum FROM CostCenters WHERE CCType = 'G' AND LineNum > 4 "
                                         "ORDER BY LineNum"))
                lines.push_back(static_cast<int>(r[0].toDouble()));
            for (int c = 1; d.scalar("SELECT count(*) FROM CostCenters WHERE CCType = 'G'").toInt() < 40; ++c)
                for (size_t i = 0; i < lines.size() && d.scalar("SELECT count(*) FROM CostCenters WHERE CCType = 'G'").toInt() < 40; ++i) {
                    const double n = CCRound(lines[i] + c / 100.0);
                    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                           "VALUES (?, ?, ?, ?, 'G', 'U', 1)",
                           {n, n, QStringLiteral("Service %1").arg(n, 0, 'f', 2), GetCCGroup(n)});
                }
            // Components of the non-reimbursable lines up to 150 cost centers.
            for (int i = 0; d.scalar("SELECT count(*) FROM CostCenters").toInt() < 150; ++i) {
                const double n = CCRound(45 + i / 10 + (i % 10 + 1) / 100.0);
                d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                       "VALUES (?, ?, ?, ?, 'N', 'U', 1)",
                       {n, n, QStringLiteral("Sub-line %1").arg(i + 1), GetCCGroup(n)});
            }
            tx.commit();
        }
        makeWorksheets();
        fillEntries(d, 150);
        // Administrative and General has costs to allocate whatever the adjustments take away.
        d.exec("UPDATE A SET Salaries = 50000 WHERE LineNum = 4");
        // Every statistic of the columns that do not allocate by accumulated cost.
        db::Transaction tx(d);
        const QStringList fields = d.fieldNames("B1");
        for (int i = 5; i < fields.size(); ++i) {
            if (!fields[i].startsWith("CC_") || fields[i - 1].startsWith("Recon_")) continue;
            d.exec(QStringLiteral("UPDATE B1 SET %1 = 1 + (rowid * 7 + %2) % 13 WHERE %1 IS NOT NULL AND LineNum < 65")
                       .arg(db::quoteIdent(fields[i]))
                       .arg(i));
        }
        tx.commit();
    }
};

void BM_Allocation150(benchmark::State& state) {
    dropReport();
    AllocationReport r;
    if (ws().db().scalar("SELECT count(*) FROM CostCenters WHERE CCType = 'G'").toInt() != 40 ||
        ws().db().scalar("SELECT count(*) FROM CostCenters").toInt() != 150)
        state.SkipWithError("the report is not of the intended size");
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    CalcAll({});
    // The general-service costs, those of line 4 among them, reached the cost centers below.
    if (ws().db().scalar("SELECT count(*) FROM B WHERE LineNum BETWEEN 15 AND 64.99 AND Total > NetExpenses").toInt() == 0 ||
        ws().db().scalar("SELECT CC_400 FROM B WHERE LineNum = 66").toDouble() <= 0)
        state.SkipWithError("the allocation gave nothing");
    auto memory = db::Database::inMemoryCopy(ws().db());
    double fileMs = 0, memoryMs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        if (!CalcAll({})) state.SkipWithError("the calculation did not run");
        const double f = msSince(t);
        fileMs += f;
        std::swap(ws().CrfDatabase, memory);
        t = Clock::now();
        const bool ran = CalcAll({});
        memoryMs += msSince(t);
        std::swap(ws().CrfDatabase, memory);
        if (!ran) state.SkipWithError("the calculation did not run in memory");
        state.SetIterationTime(f / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_ms"] = fileMs / n;
    state.counters["memory_ms"] = memoryMs / n;
    state.counters["file_to_memory"] = fileMs / memoryMs;
    finish(state);
}

// ------------------------------------------------------------------ worksheet windows
// A window of the large worksheets as the menu opens it (drawn off screen), and its reload
// after Calculate Entire CRF (the calculation untimed), each timed to the end of its drawing;
// the window is closed after each iteration. "window_MB" is the highest resident memory of the
// process while the window opens and reloads, sampled every millisecond ("base_MB": just
// before it opens).

double residentMegabytes() { return residentNowMegabytes(); }

class ResidentPeak {
public:
    ResidentPeak() : thread_([this] {
        while (!stop_) {
            peak_ = std::max(peak_.load(), residentMegabytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~ResidentPeak() { stop(); }
    double stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return std::max(peak_.load(), residentMegabytes());
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

void BM_WorksheetWindow(benchmark::State& state, const char* kind, const char* item) {
    reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!ws().db().tableExists(QStringLiteral("B"))) CalcAll({});
    double openMs = 0, reloadMs = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = std::max(base, residentMegabytes());
        auto sampler = std::make_unique<ResidentPeak>();
        auto t = Clock::now();
        OpenWorksheetForm(QString::fromUtf8(kind), QString::fromUtf8(item));
        QWidget* w = FindWorksheetForm(QString::fromUtf8(kind), QString::fromUtf8(item));
        if (!w) {
            state.SkipWithError("the window did not open");
            break;
        }
        QApplication::processEvents();
        const double open = msSince(t);
        openMs += open;
        peak = std::max(peak, sampler->stop());
        if (!CalcAll({})) state.SkipWithError("the calculation did not run");
        sampler = std::make_unique<ResidentPeak>();
        t = Clock::now();
        RefreshOpenForms(true);
        QApplication::processEvents();
        reloadMs += msSince(t);
        peak = std::max(peak, sampler->stop());
        delete w;
        QApplication::processEvents();
        state.SetIterationTime(open / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = openMs / n;
    state.counters["reload_ms"] = reloadMs / n;
    state.counters["base_MB"] = base;
    state.counters["window_MB"] = peak;
    finish(state);
}

// The edit window of B-1 walked by key from its first row to its last (Down, each step drawn),
// as a preparer looks through the statistics: "ms_per_key" is a step's time.
void BM_WalkB1ByKey(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!ws().db().tableExists(QStringLiteral("B"))) CalcAll({});
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("B1"));
    auto* w = qobject_cast<WorksheetWindow*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("B1")));
    if (!w) {
        state.SkipWithError("the window did not open");
        return;
    }
    QApplication::processEvents();
    QTableView* view = w->grd()->mainView();
    const int rows = w->model()->rowCount();
    double walkMs = 0;
    for (auto _ : state) {
        w->grd()->setCurrentCell(0, 2);
        QApplication::processEvents();
        const auto t = Clock::now();
        for (int r = 1; r < rows; ++r) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view, &down);
            QApplication::processEvents();
        }
        const double ms = msSince(t);
        walkMs += ms;
        if (w->grd()->currentRow() != rows - 1) state.SkipWithError("the walk did not reach the last row");
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = rows;
    state.counters["columns"] = w->model()->columnCount();
    state.counters["ms_per_key"] = walkMs / static_cast<double>(state.iterations()) / std::max(rows - 1, 1);
    delete w;
    QApplication::processEvents();
    finish(state);
}

// An entry typed in an edit window and its row left (the row written), with and without the
// worksheet's view window open: "page_reads" are the pages of the report the connection reads
// for it (from its cache or from the file), "ms_per_entry" its time. The view shows the row
// written: an entry should cost the same whether or not it is open.
void BM_EntryInEditWindow(benchmark::State& state, const char* item, const char* field, bool withView) {
    reportOf(static_cast<int>(state.range(0)));
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    if (!ws().db().tableExists(QStringLiteral("B"))) CalcAll({});
    const QString code = QString::fromUtf8(item);
    QWidget* view = nullptr;
    if (withView) {
        OpenWorksheetForm(QStringLiteral("view"), code);
        view = FindWorksheetForm(QStringLiteral("view"), code);
    }
    OpenWorksheetForm(QStringLiteral("edit"), code);
    auto* w = qobject_cast<WorksheetWindow*>(FindWorksheetForm(QStringLiteral("edit"), code));
    if (!w || (withView && !view)) {
        state.SkipWithError("the windows did not open");
        return;
    }
    QApplication::processEvents();
    // The first cell of the field that takes an entry, and the row below it to move to.
    WorksheetTableModel* m = w->model();
    int column = -1, row = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (w->spec().columns[static_cast<size_t>(c)].field == QString::fromUtf8(field)) column = c;
    for (int r = 0; column >= 0 && r + 1 < m->rowCount() && row < 0; ++r)
        if (!m->isLocked(r, column)) row = r;
    if (row < 0) {
        state.SkipWithError("no cell takes an entry");
        return;
    }
    sqlite3* h = ws().db().handle();
    // The pages read since the last call.
    const auto pagesRead = [h] {
        int unused = 0, hits = 0, misses = 0;
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 1);
        sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_MISS, &misses, &unused, 1);
        return static_cast<long long>(hits) + misses;
    };
    long long pages = 0;
    double ms = 0;
    int k = 0;
    for (auto _ : state) {
        w->grd()->setCurrentCell(row, column);
        QApplication::processEvents();
        pagesRead();
        const auto t = Clock::now();
        if (!m->setData(m->index(row, column), QString::number(11 + (++k % 2)), Qt::EditRole))
            state.SkipWithError("the entry was refused");
        w->grd()->setCurrentCell(row + 1, column);
        QApplication::processEvents();
        const double one = msSince(t);
        pages += pagesRead();
        if (m->hasPendingRow()) state.SkipWithError("the row was not written");
        ms += one;
        state.SetIterationTime(one / 1000.0);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["page_reads"] = static_cast<double>(pages) / n;
    state.counters["ms_per_entry"] = ms / n;
    delete w;
    delete view;
    QApplication::processEvents();
    finish(state);
}

// The largest size runs once: before the allocation tables were made set-based, it took minutes.
void sized(benchmark::internal::Benchmark* b, int size) {
    b->Arg(size)->Unit(benchmark::kMillisecond);
    if (size == 6099) b->Iterations(1);
}

// A command timed against its floor: at the largest size three times, for a median of each.
void againstFloor(benchmark::internal::Benchmark* b, int size) {
    b->Arg(size)->Unit(benchmark::kMillisecond);
    if (size == 6099) b->Iterations(3);
}

// Entries: a few at every size, each timed on its own.
void entries(benchmark::internal::Benchmark* b, int size) {
    b->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(size == 6099 ? 5 : 20);
}

// Open after Close (0), with an empty journal beside the file (2), and with a compaction a killed
// Close left beside it, of the report as closed (4) or as changed since (5).
void opened(benchmark::internal::Benchmark* b, int size) {
    b->Args({size, 0})->Args({size, 2})->Args({size, 4})->Args({size, 5});
    b->ArgNames({"", "changed"})->Unit(benchmark::kMillisecond);
    if (size == 6099) b->Iterations(1);
}

// Open after another program's change (1), with the journal of a change never finished (3), and
// with that of Calculate Entire CRF ended in its commit (6), five times at every size, for the
// median of their ratios to the engine's check; at the largest size the last in a crowded folder
// too (7).
void openedAfterAnotherProgram(benchmark::internal::Benchmark* b, int size) {
    b->Args({size, 1})->Args({size, 3})->Args({size, 6})->ArgNames({"", "changed"})->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    if (size == 6099) b->Args({size, 7});
}

// ---- The print's first status line, and the cost-center editor's close.

// Print Entire CRF as the main window runs it: the time to its first status line
// ("first_status_ms") and the longest stretch without a status line or a yield ("longest_gap_ms").
void BM_PrintProgress(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    test::PrinterScope printerScope(std::make_shared<DiscardingPrinter>());
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    double firstMs = 0, longestMs = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto last = started;
        bool shown = false;
        double longest = 0;
        auto progress = [&] {
            const auto t = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(t - last).count());
            last = t;
        };
        PrintEntireCrf(
            0,
            [&](const QString&) {
                if (!shown) firstMs += msSince(started);
                shown = true;
                progress();
            },
            progress);
        longestMs = std::max(longestMs, longest);
    }
    state.counters["first_status_ms"] = firstMs / static_cast<double>(state.iterations());
    state.counters["longest_gap_ms"] = longestMs;
    finish(state);
}

// Closing the cost-center editor: the closing rules and the counts it writes.
void BM_CostCenterEditorClose(benchmark::State& state) {
    reportOf(static_cast<int>(state.range(0)));
    double rulesMs = 0, countsMs = 0;
    for (auto _ : state) {
        // The counts changed since they were last written, as after an added cost center.
        state.PauseTiming();
        ws().db().exec("UPDATE Master SET AllCCs = 0");
        state.ResumeTiming();
        auto t = Clock::now();
        if (EditorCloseRefusal()) state.SkipWithError("the editor may not close");
        rulesMs += msSince(t);
        t = Clock::now();
        UpdateMasterCCCounts();
        countsMs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rules_ms"] = rulesMs / n;
    state.counters["counts_ms"] = countsMs / n;
    finish(state);
}

// ---- The import.

// The import of a report of 2,013 cost centers (32 components on every line of the default list,
// its entries made and the report calculated) into a new report of the default list: every
// worksheet live in both, through the mapping the wizard proposes, which maps the cost centers
// both have. The rows of the others that hold amounts (some 5,000) are each named in the import's
// log ("log_rows"). "ms" is the import's time, "cpu_ms" the CPU time of the process meanwhile and
// "to_cpu" the one over the other: the rest is the disk's (its syncs, "syncs" and
// "sync_wait_ms", and the journals made and removed). Each import goes into a new report, made
// untimed with the file imported from opened for it as the wizard opens it.
void BM_ImportReport(benchmark::State& state) {
    dropReport();
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope(window);
    SizedReport other(static_cast<int>(state.range(0)));
    if (!CalcAll({})) state.SkipWithError("the report to import from could not be calculated");
    const QString otherPath = other.report->r.path();
    const int otherCostCenters = ws().db().scalar("SELECT count(*) FROM CostCenters").toInt();
    ws().CrfDatabase.reset();
    Syncs syncs;
    AgainstFloor times;
    double logRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mine = std::make_unique<test::NewReport>();
        makeWorksheets();
        ImportFileCheck chosen = CheckImportFile(otherPath, ws().CrfPath);
        if (chosen.kind != ImportFileCheck::Accepted) {
            state.SkipWithError(qPrintable(QStringLiteral("the file to import from is refused: ") + chosen.why));
            break;
        }
        ws().ImportDatabase = std::move(chosen.file);
        ws().ImportPath = otherPath;
        const QStringList items = WorksheetsLiveInBoth(ws().db(), *ws().ImportDatabase);
        const CostCenterMapping mapping =
            CostCenterMapping::Propose(ReadImportCostCenters(ws().db()), ReadImportCostCenters(*ws().ImportDatabase));
        state.ResumeTiming();
        syncs.start();
        const double cpu0 = processCpuMs();
        const auto t = Clock::now();
        const ImportTally tally = RunImport(items, mapping, {});
        times.command(msSince(t));
        times.floor(processCpuMs() - cpu0);
        syncs.stop();
        state.PauseTiming();
        if (tally.stopped) state.SkipWithError("the import stopped");
        logRows += ws().db().scalar("SELECT count(*) FROM ImportErrLog").toDouble();
        ws().ImportDatabase.reset();
        mine.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["log_rows"] = logRows / n;
    state.counters["cost_centers"] = otherCostCenters;
    syncs.report(state);
    times.report(state, "ms", "cpu_ms");
    if (state.counters.count("to_floor")) {
        state.counters["to_cpu"] = state.counters["to_floor"];
        state.counters.erase("to_floor");
    }
    state.counters["peak_MB"] = peakMegabytes();
}

}  // namespace

BENCHMARK(BM_CreateNewCrf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRefusesANonFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Allocation150)->UseManualTime()->Unit(benchmark::kMillisecond);
// Size by size, so that each size's report is made once for all its commands.
#define SIZE_BENCHMARKS(size)                                                                             \
    BENCHMARK(BM_NewReportBuild)->Apply([](auto* b) { sized(b, size); });                                 \
    BENCHMARK(BM_CalculateEntireCrf)->Apply([](auto* b) { againstFloor(b, size); });                      \
    BENCHMARK(BM_EditChecks)->Apply([](auto* b) { againstFloor(b, size); });                              \
    BENCHMARK(BM_PrintEntireCrf)->Apply([](auto* b) { againstFloor(b, size); });                          \
    BENCHMARK(BM_BuildEcrFile)->Apply([](auto* b) { againstFloor(b, size); });                            \
    BENCHMARK(BM_CloseReport)->Apply([](auto* b) { sized(b, size); });                                    \
    BENCHMARK(BM_OpenReport)->Apply([](auto* b) { opened(b, size); });                                    \
    BENCHMARK(BM_OpenReport)->Apply([](auto* b) { openedAfterAnotherProgram(b, size); });                 \
    BENCHMARK(BM_FileChecks)->Apply([](auto* b) { sized(b, size); });                                     \
    BENCHMARK(BM_AddAndDeleteComponent)->UseManualTime()->Apply([](auto* b) { againstFloor(b, size); });
SIZE_BENCHMARKS(61)
SIZE_BENCHMARKS(150)
SIZE_BENCHMARKS(610)
SIZE_BENCHMARKS(6099)
// The print's progress, and the cost-center editor's close.
BENCHMARK(BM_PrintProgress)->Apply([](auto* b) { sized(b, 610); });
BENCHMARK(BM_CostCenterEditorClose)->Apply([](auto* b) { sized(b, 610); });
BENCHMARK(BM_SealPrintImage)->Arg(4)->Arg(380)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportReport)->Arg(2013)->Iterations(3)->Unit(benchmark::kMillisecond);

// The windows after every other benchmark, size by size.
#define WINDOW_BENCHMARKS(size)                                                                     \
    BENCHMARK_CAPTURE(BM_WorksheetWindow, ViewB1, "view", "B1")                                     \
        ->UseManualTime()->Apply([](auto* b) { sized(b, size); });                                  \
    BENCHMARK_CAPTURE(BM_WorksheetWindow, ViewB, "view", "B")                                       \
        ->UseManualTime()->Apply([](auto* b) { sized(b, size); });                                  \
    BENCHMARK_CAPTURE(BM_WorksheetWindow, EditB1, "edit", "B1")                                     \
        ->UseManualTime()->Apply([](auto* b) { sized(b, size); });                                  \
    BENCHMARK(BM_WalkB1ByKey)->UseManualTime()->Apply([](auto* b) { sized(b, size); });             \
    BENCHMARK_CAPTURE(BM_EntryInEditWindow, EditA, "A", "Salaries", false)                          \
        ->UseManualTime()->Apply([](auto* b) { entries(b, size); });                                \
    BENCHMARK_CAPTURE(BM_EntryInEditWindow, EditAWithViewA, "A", "Salaries", true)                  \
        ->UseManualTime()->Apply([](auto* b) { entries(b, size); });                                \
    BENCHMARK_CAPTURE(BM_EntryInEditWindow, EditB1, "B1", "CC_100", false)                          \
        ->UseManualTime()->Apply([](auto* b) { entries(b, size); });                                \
    BENCHMARK_CAPTURE(BM_EntryInEditWindow, EditB1WithViewB1, "B1", "CC_100", true)                 \
        ->UseManualTime()->Apply([](auto* b) { entries(b, size); });
WINDOW_BENCHMARKS(61)
WINDOW_BENCHMARKS(150)
WINDOW_BENCHMARKS(610)
WINDOW_BENCHMARKS(6099)

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    slowSyncMs = qEnvironmentVariableIntValue("BREVANE_BENCH_SYNC_MS");
    if (qEnvironmentVariableIntValue("BREVANE_BENCH_ENGINE_READS") != 0) db::SetRecordsReadFromPages(false);
    QApplication app(argc, argv);  // the worksheet windows are widgets
    // The folders the builds remember are the benchmark's own.
    const brevane::test::SettingsApart settings;
    // SQLite's syncs are told from the others by the library they come from: one of its own.
    if (!sqliteLibrary() || inSqlite(reinterpret_cast<const void*>(&sqliteLibrary))) {
        std::fprintf(stderr, "SQLite is not a library of its own here: its syncs cannot be told apart\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dropReport();
    return 0;
}
