#include "core/db/database.h"
#include "core/failure_text.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

namespace brevane::test {
namespace {

db::TableSchema notesTable() {
    db::TableSchema t;
    t.name = QStringLiteral("Notes");
    t.fields = {db::FieldSpec::text(QStringLiteral("Note"), 20)};
    return t;
}

// Another program with a write begun on the report: every read and write of the program waits
// for it, then fails.
std::unique_ptr<db::Database> holdFile(const QString& path) {
    auto other = db::Database::openReport(path);
    other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    return other;
}

}  // namespace

// Whatever window or command meets a failure says it the one way: a file another program holds
// under the held file's own title and sentence, any other failure under the caller's title, in
// plain words after the caller's lead (the disk full is said as such, not in the database's
// words).
TEST(FailureTelling, AHeldFileIsToldAsHeldAndAnyOtherFailureInPlainWords) {
    const BusyTimeout shortWait(20);
    TempReport r;
    const std::unique_ptr<db::Database> other = holdFile(r.path());
    std::optional<db::DbError> held;
    try {
        db::Database::allowHeldFileWaitAgain();
        r.db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    } catch (const db::DbError& e) {
        held = e;
    }
    other->exec(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(held);

    struct Case {
        const char* what;
        std::function<void(const QString& title, const QString& lead)> tell;
        QString title, prompt;
    };
    const QString lead = QStringLiteral("The provider information could not be saved: ");
    const Case cases[] = {
        {"a held file", [&](const QString& t, const QString& l) { TellFailure(*held, t, l); }, "Error: CRF In Use",
         db::Database::heldFileText(r.path())},
        {"a full disk",
         [](const QString& t, const QString& l) {
             TellFailure(db::DbError(QStringLiteral("database or disk is full"), SQLITE_FULL), t, l);
         },
         "Error: Provider Information Not Saved", lead + "The disk that holds the report file is full."},
        {"a failure of another kind",
         [](const QString& t, const QString& l) { TellFailure(std::runtime_error("disk unplugged"), t, l); },
         "Error: Provider Information Not Saved", lead + "disk unplugged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.scope.user->boxes.clear();
        c.tell(QStringLiteral("Error: Provider Information Not Saved"), lead);
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(r.scope.user->boxes[0].title, c.title);
        EXPECT_EQ(r.scope.user->boxes[0].prompt, c.prompt);
    }
}

// A change that fails half-way is undone whole, and told once it is undone: a held file as held
// (the caller's own words are not used), any other failure through the caller's words.
TEST(FailureTelling, AFailedChangeIsUndoneWholeAndToldAfterwards) {
    const BusyTimeout shortWait(20);
    TempReport r;
    r.db().createTable(notesTable());
    auto rows = [&r] { return r.db().scalar(QStringLiteral("SELECT count(*) FROM Notes")).toInt(); };
    auto insertTwice = [&r](const std::function<void()>& between) {
        return TryChange([&] {
            db::Transaction tx(r.db());
            r.db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('first')"));
            between();
            r.db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('second')"));
            tx.commit();
        });
    };
    QStringList toldByCaller;
    auto callerSays = [&toldByCaller](const QString& why) { toldByCaller << why; };

    const ChangeFailure stopped = insertTwice([] { throw std::runtime_error("disk unplugged"); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(rows(), 0);
    stopped.tell(callerSays);
    EXPECT_EQ(toldByCaller, QStringList{"disk unplugged"});
    EXPECT_TRUE(r.scope.user->boxes.empty());

    // Held before the change begins: nothing of it is written.
    toldByCaller.clear();
    std::unique_ptr<db::Database> other = holdFile(r.path());
    db::Database::allowHeldFileWaitAgain();
    const ChangeFailure held = insertTwice([] {});
    other->exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(held);
    EXPECT_EQ(rows(), 0);
    held.tell(callerSays);
    EXPECT_TRUE(toldByCaller.isEmpty());
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(r.scope.user->boxes[0].prompt, db::Database::heldFileText(r.path()));

    r.scope.user->boxes.clear();
    const ChangeFailure written = insertTwice([] {});
    EXPECT_FALSE(written);
    written.tell(callerSays);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(toldByCaller.isEmpty());
    EXPECT_TRUE(r.scope.user->boxes.empty());
}

}  // namespace brevane::test
