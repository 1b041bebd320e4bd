// A transaction of the report that may write begins as a write, so that the wait for a held file
// applies to it; one that only reads takes no write lock. Each is met here with another program, in
// a process of its own, that holds the file: with a change of its own pending (a database browser
// with an edit not yet saved: BEGIN IMMEDIATE and an UPDATE, kept open), or reading it.

#include "core/db/database.h"
#include "support/disk_syncs.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <cstdint>
#include <optional>
#include <utility>

#include <sqlite3.h>

using namespace brevane;
using namespace brevane::db;

namespace {

QByteArray fileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// What a command that writes line 1's amount is refused with; none when it committed.
std::optional<DbError> refusedWrite(Database& d) {
    try {
        Transaction tx(d);
        d.exec("UPDATE Amounts SET Amount = 3 WHERE LineNum = 1");
        tx.commit();
    } catch (const DbError& e) {
        return e;
    }
    return std::nullopt;
}

// A table of amounts by line, made as the program makes its tables (so that another program's
// commit leaves its field rules the program's own), whose line 1 holds the amount 1.
void makeAmounts(Database& d) {
    TableSchema t;
    t.name = QStringLiteral("Amounts");
    t.fields = {FieldSpec::integer(QStringLiteral("LineNum")), FieldSpec::dbl(QStringLiteral("Amount"))};
    d.createTable(t);
    d.exec("INSERT INTO Amounts (LineNum, Amount) VALUES (1, 1)");
}

// A report whose line 1 holds the amount 1, with the program's wait for a held file made short and
// each step of it counted; letGo, when set, runs at the first step.
class WriteLock : public ::testing::Test {
protected:
    void SetUp() override {
        makeAmounts(r.db());
        before_ = Database::setHeldFileWait({[this](const QString&, int) {
                                                 if (++waits == 1 && letGo) letGo();
                                             },
                                             {}});
    }
    void TearDown() override { Database::setHeldFileWait(before_); }

    // The other program's change to line 1, pending.
    void changePending(test::OtherProgram& other) {
        other.ok("BEGIN IMMEDIATE");
        other.ok("UPDATE Amounts SET Amount = 2 WHERE LineNum = 1");
    }

    test::BusyTimeout shortWait{400};  // before the report, whose connection takes it as it opens
    test::TempReport r;
    int waits = 0;
    std::function<void()> letGo;

private:
    Database::HeldFileWait before_;
};

}  // namespace

// A write meets the other program's change pending: it waits the time set, counted down, and is then
// refused as held, the file as it was; or, should that program let go while it waits, it is made.
TEST_F(WriteLock, AWriteWaitsForAChangePendingInAnotherProgram) {
    for (const bool lettingGo : {false, true}) {
        SCOPED_TRACE(lettingGo ? "the other program lets go during the wait" : "the other program keeps it");
        test::OtherProgram other(r.path());
        changePending(other);
        const QByteArray before = fileDigest(r.path());
        waits = 0;
        letGo = lettingGo ? std::function<void()>([&] { other.ok("ROLLBACK"); }) : nullptr;
        const Database::HeldFileWaitOnce command;
        QElapsedTimer clock;
        clock.start();
        const std::optional<DbError> refused = refusedWrite(r.db());
        EXPECT_GT(waits, 0);
        if (lettingGo) {
            EXPECT_FALSE(refused) << refused->message().toStdString();
            EXPECT_EQ(other.value("SELECT Amount FROM Amounts WHERE LineNum = 1"), "3.0");
        } else {
            ASSERT_TRUE(refused);
            EXPECT_TRUE(refused->heldByAnotherProgram()) << refused->message().toStdString();
            EXPECT_EQ(refused->message(), Database::heldFileText(r.path()));
            // The time set, but for a last look that would have ended past it.
            EXPECT_GE(clock.elapsed(), 350);
            other.ok("ROLLBACK");
            EXPECT_EQ(fileDigest(r.path()), before);
            EXPECT_EQ(other.value("SELECT Amount FROM Amounts WHERE LineNum = 1"), "1.0");
        }
        EXPECT_NE(sqlite3_get_autocommit(r.db().handle()), 0);
    }
}

// A read takes no write lock: it reads at once beside the other program's change pending (what
// was committed, not that change), and the other program may begin a change while it reads.
TEST_F(WriteLock, AReadLeavesOtherProgramsFreeToWrite) {
    test::OtherProgram other(r.path());
    changePending(other);
    {
        const ReadTransaction reading(r.db());
        EXPECT_EQ(r.db().scalar("SELECT Amount FROM Amounts WHERE LineNum = 1").toDouble(), 1);
    }
    EXPECT_EQ(waits, 0);
    other.ok("ROLLBACK");

    const ReadTransaction reading(r.db());
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM Amounts").toInt(), 1);
    EXPECT_EQ(other.run("BEGIN IMMEDIATE").value(0), "ok");
    other.ok("ROLLBACK");
}

// Beside another program that reads the file, a transaction that wrote nothing ends at once, the
// file byte for byte as it was; one that wrote waits for the reader to let go before it commits.
TEST_F(WriteLock, BesideAReaderOnlyATransactionThatWroteWaits) {
    test::OtherProgram other(r.path());
    other.ok("BEGIN");
    other.ok("SELECT count(*) FROM Amounts");
    const QByteArray before = fileDigest(r.path());
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "a transaction that wrote" : "a transaction that wrote nothing");
        waits = 0;
        const Database::HeldFileWaitOnce command;
        bool committed = false;
        try {
            Transaction tx(r.db());
            r.db().scalar("SELECT Amount FROM Amounts WHERE LineNum = 1");
            if (writes) r.db().exec("UPDATE Amounts SET Amount = 3 WHERE LineNum = 1");
            tx.commit();
            committed = true;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.heldByAnotherProgram()) << e.message().toStdString();
        }
        EXPECT_EQ(committed, !writes);
        EXPECT_EQ(waits > 0, writes);
        EXPECT_EQ(fileDigest(r.path()), before);
    }
    other.ok("COMMIT");
}

// Work that writes only when something is due reads first, without the write lock, beside the other
// program's change pending: with nothing due it neither waits nor fails, and writes nothing. With
// something due it waits for the lock and looks again under it: a change the other program commits
// meanwhile that leaves nothing due is not written over; one it keeps past the wait leaves the
// work refused as held, the file as it was.
TEST_F(WriteLock, WorkThatWritesOnlyWhenDueTakesTheLockOnlyThen) {
    // Adds 10 to line 1 while it holds 1.
    const auto addTenToOne = [this] {
        r.db().writeWhenDue([this] {
            if (r.db().scalar("SELECT Amount FROM Amounts WHERE LineNum = 1").toDouble() == 1)
                r.db().exec("UPDATE Amounts SET Amount = Amount + 10 WHERE LineNum = 1");
        });
    };
    const struct {
        const char* what;
        double lineOne;        // line 1 as the work finds it
        const char* otherEnd;  // what the other program does at the first step of the wait
        bool waits;
        bool refused;
        const char* after;  // line 1 once the other program is done
    } cases[] = {
        {"nothing due", 5, nullptr, false, false, "5.0"},
        {"due, and the other program commits a change that leaves nothing due", 1, "COMMIT", true, false, "2.0"},
        {"due, and the other program lets go", 1, "ROLLBACK", true, false, "11.0"},
        {"due, and the other program keeps its change", 1, nullptr, true, true, "1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.db().exec("UPDATE Amounts SET Amount = ? WHERE LineNum = 1", {c.lineOne});
        test::OtherProgram other(r.path());
        changePending(other);
        const QByteArray before = fileDigest(r.path());
        waits = 0;
        letGo = c.otherEnd ? std::function<void()>([&] { other.ok(c.otherEnd); }) : nullptr;
        const Database::HeldFileWaitOnce command;
        std::optional<DbError> refused;
        try {
            addTenToOne();
        } catch (const DbError& e) {
            refused = e;
        }
        EXPECT_EQ(waits > 0, c.waits);
        EXPECT_EQ(refused.has_value(), c.refused) << (refused ? refused->message().toStdString() : "");
        if (refused) {
            EXPECT_TRUE(refused->heldByAnotherProgram()) << refused->message().toStdString();
        }
        if (!c.otherEnd) {
            // Nothing of the work in the file, whose only change is the other program's.
            EXPECT_EQ(fileDigest(r.path()), before);
            other.ok("ROLLBACK");
        }
        EXPECT_EQ(other.value("SELECT Amount FROM Amounts WHERE LineNum = 1"), c.after);
        EXPECT_NE(sqlite3_get_autocommit(r.db().handle()), 0);
    }
}

// A command meets the other program's change twice: it waits once, the time set in all, counted
// down once. The first hold is let go as the countdown reaches its last second; the other program
// then begins another change, which the command meets again (with a write, or with a look at a hold
// no connection meets): that wait goes on from where the first stopped, never back up, and runs out
// with the command's time, refused as held. An entry taken is a command of its own: the command
// that follows it waits its own time.
TEST(CommandWait, EveryHoldACommandMeetsSharesItsOneWait) {
    const test::BusyTimeout wait(1500);
    test::TempReport r;
    makeAmounts(r.db());
    const auto write = [&](double amount) {
        Transaction tx(r.db());
        r.db().exec("UPDATE Amounts SET Amount = ? WHERE LineNum = 1", {amount});
        tx.commit();
    };
    const struct {
        const char* what;
        bool firstIsAnEntry;
        bool secondIsALook;
        QList<int> secondCountedDown;
    } cases[] = {
        {"two writes of one command", false, false, {1}},
        {"a write, then a look at a hold", false, true, {1}},
        {"an entry, then the command that follows it", true, false, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::OtherProgram other(r.path());
        bool pending = false;
        const auto changePending = [&] {
            other.ok("BEGIN IMMEDIATE");
            other.ok("UPDATE Amounts SET Amount = 2 WHERE LineNum = 1");
            pending = true;
        };
        changePending();
        // The seconds told, wait by wait.
        QList<QList<int>> told;
        bool newWait = true;
        const Database::HeldFileWait before = Database::setHeldFileWait(
            {[&](const QString&, int left) {
                 if (std::exchange(newWait, false)) told.append(QList<int>());
                 if (told.last().isEmpty() || told.last().last() != left) told.last() << left;
                 if (told.size() == 1 && left == 1 && std::exchange(pending, false)) other.ok("ROLLBACK");
             },
             [&] { newWait = true; }});
        std::optional<DbError> refused;
        {
            const Database::HeldFileWaitOnce command;
            {
                std::optional<Database::HeldFileWaitOnce> entry;
                if (c.firstIsAnEntry) entry.emplace(Database::HeldFileWaitOnce::Scope::EntryTaken);
                write(3);
            }
            changePending();
            try {
                if (!c.secondIsALook) write(4);
                else if (!Database::waitWhileFileHeld(r.path(), [] { return true; }))
                    throw DbError(Database::heldFileText(r.path()), SQLITE_BUSY);
            } catch (const DbError& e) {
                refused = e;
            }
        }
        Database::setHeldFileWait(before);
        ASSERT_EQ(told.size(), 2) << "waits told";
        EXPECT_EQ(told[0], QList<int>({2, 1}));
        EXPECT_EQ(told[1], c.secondCountedDown);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->heldByAnotherProgram()) << refused->message().toStdString();
        other.ok("ROLLBACK");
        EXPECT_EQ(other.value("SELECT Amount FROM Amounts WHERE LineNum = 1"), "3.0");
    }
}

namespace {

// A clock of the test's own for the program's waits: its time moves only as the test moves it (a
// look at the file that takes a known time) and by each sleep of the wait, at once.
class TestClock {
public:
    TestClock()
        : before_(Database::setHeldWaitClock({[this] { return now; }, [this](int ms) { now += ms * kMs; }})) {}
    ~TestClock() { Database::setHeldWaitClock(before_); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    static constexpr std::int64_t kMs = 1'000'000;
    std::int64_t now = 0;

private:
    Database::HeldWaitClock before_;
};

// The countdown as a command shows it, each value checked against the clock as it is told: the
// whole seconds left of the five from the command's first step of a wait, rounded up.
struct Countdown {
    explicit Countdown(const TestClock& clock)
        : before(Database::setHeldFileWait({[this, &clock](const QString&, int left) {
                                                if (!firstStep) firstStep = clock.now;
                                                const std::int64_t leftNs = 5000 * TestClock::kMs - (clock.now - *firstStep);
                                                EXPECT_EQ(left, (leftNs + 1000 * TestClock::kMs - 1) / (1000 * TestClock::kMs))
                                                    << "told at " << (clock.now - *firstStep) / TestClock::kMs
                                                    << " ms of the wait";
                                                if (told.isEmpty() || told.last() != left) told << left;
                                            },
                                            {}})) {}
    ~Countdown() { Database::setHeldFileWait(before); }
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

    Database::HeldFileWait before;
    std::optional<std::int64_t> firstStep;  // on the test's clock
    QList<int> told;                        // each value told, once
};

}  // namespace

// The wait for a held file is five seconds on the clock from the command's first step of it: the
// looks at the file between the steps count as much as the sleeps, so that however long a look
// takes, the command gives up within five seconds of its first wait (the last look ending within
// them, one look and a millisecond of sleep before them at the latest), and the countdown tells
// the whole seconds left of them each time it is shown. A look at a hold no connection meets
// (waitWhileFileHeld) whose every look takes a known time, on the test's clock.
TEST(CommandWait, TheWaitIsFiveSecondsOnTheClockItsLooksIncluded) {
    const test::BusyTimeout wait(Database::kDefaultBusyTimeoutMs);
    const struct {
        int lookMs;
        QList<int> told;
    } cases[] = {
        {0, {5, 4, 3, 2, 1}},
        {50, {5, 4, 3, 2, 1}},
        {200, {5, 4, 3, 2, 1}},
        // Steps at 0, 1.301 and 2.603 s of the wait (its looks 1.3 s each, its sleeps 1, 2 and
        // 5 ms): the look after the third ends at 3.908 s, with 1.092 s left, less than a look.
        {1300, {5, 4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lookMs) + " ms a look");
        TestClock clock;
        Countdown countdown(clock);
        std::int64_t lastLookEnd = 0;
        const Database::HeldFileWaitOnce command;
        EXPECT_FALSE(Database::waitWhileFileHeld(QStringLiteral("/reports/Mercy.CRF"), [&] {
            clock.now += c.lookMs * TestClock::kMs;
            lastLookEnd = clock.now;
            return true;
        }));
        ASSERT_TRUE(countdown.firstStep);
        const std::int64_t waited = lastLookEnd - *countdown.firstStep;
        EXPECT_LE(waited, 5000 * TestClock::kMs);
        EXPECT_GT(waited, (5000 - c.lookMs - 1) * TestClock::kMs);
        EXPECT_EQ(countdown.told, c.told);
    }
}

// The engine's own looks count as well: a write that meets another program's change pending waits
// five seconds on the clock from its first step, though each of the engine's looks at the file (a
// lock it tries to take) takes a fifth of a second, and is then refused as held.
TEST(CommandWait, TheEnginesLooksAtAHeldFileAreTheWaitsToo) {
    const test::BusyTimeout wait(Database::kDefaultBusyTimeoutMs);
    const test::CountingFileLayer layer;
    test::TempReport r;
    makeAmounts(r.db());
    test::OtherProgram other(r.path());
    other.ok("BEGIN IMMEDIATE");
    other.ok("UPDATE Amounts SET Amount = 2 WHERE LineNum = 1");
    TestClock clock;
    Countdown countdown(clock);
    test::OnDatabaseFileLock([&](const char*, int) { clock.now += 200 * TestClock::kMs; });
    std::optional<DbError> refused;
    {
        const Database::HeldFileWaitOnce command;
        refused = refusedWrite(r.db());
    }
    const std::int64_t given = clock.now;
    test::OnDatabaseFileLock({});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->heldByAnotherProgram()) << refused->message().toStdString();
    ASSERT_TRUE(countdown.firstStep);
    EXPECT_LE(given - *countdown.firstStep, 5000 * TestClock::kMs);
    EXPECT_EQ(countdown.told, QList<int>({5, 4, 3, 2, 1}));
    other.ok("ROLLBACK");
    EXPECT_EQ(other.value("SELECT Amount FROM Amounts WHERE LineNum = 1"), "1.0");
}
