#include "core/db/transaction_state.h"

#include <gtest/gtest.h>

using namespace brevane::db;

namespace {

// A transaction's own steps taken while a step of the layer's is under way move the transaction,
// which the step gives back as it ends: the mark written as a transaction begins (a copy's fresh
// mark) leaves the connection in the lock that transaction took, not in the state it was in before;
// a step entered inside one of its own kind returns to it.
TEST(TransactionState, AStepUnderWayGivesBackTheTransactionAsItsOwnStepsLeftIt) {
    TransactionState s;
    {
        const TransactionState::Step marking = s.renewing();
        s.begin();
        s.locked();
        EXPECT_EQ(s.state(), TxState::Renewing);
        EXPECT_EQ(s.transaction(), TxState::Locked);
        {
            const TransactionState::Step again = s.renewing();
        }
        EXPECT_EQ(s.state(), TxState::Renewing);
    }
    EXPECT_EQ(s.state(), TxState::Locked);
    s.looked();
    EXPECT_EQ(s.state(), TxState::Open);

    // A look at the schema inside the look of work that writes only when due returns to that look.
    s.ended();
    s.begin();
    {
        const TransactionState::Step look = s.looking();
        {
            const TransactionState::Step checking = s.checkingSchema();
            EXPECT_FALSE(s.isLooking());
        }
        EXPECT_TRUE(s.isLooking());
        s.writeDue();
        EXPECT_EQ(s.state(), TxState::WriteDue);
    }
    EXPECT_EQ(s.state(), TxState::Open);
}

// The renewal, and what undoes it: a savepoint rolled back below the renewal's depth undoes it, and
// the transaction then changed nothing but the mark; one begun after it leaves it as it was; a
// write that the count of rows does not tell of after the renewal is more than the mark.
TEST(TransactionState, TheMarkIsUndoneOnlyWithTheSavepointThatHeldIt) {
    TransactionState s;
    s.begin();
    s.locked();
    s.looked();
    ASSERT_TRUE(s.rowsDue([] { return true; }));
    s.renewed(2, 10, 512);
    EXPECT_FALSE(s.rowsDue([] { return true; }));
    EXPECT_TRUE(s.onlyTheMarkChanged(10, [] { return qint64{512}; }));
    EXPECT_FALSE(s.onlyTheMarkChanged(11, [] { return qint64{512}; }));
    s.savepointUndone(3);
    EXPECT_EQ(s.transaction(), TxState::Marked);
    s.savepointUndone(2);
    EXPECT_EQ(s.transaction(), TxState::MarkUndone);
    EXPECT_TRUE(s.onlyTheMarkChanged(99, [] { return qint64{0}; }));
    ASSERT_TRUE(s.rowsDue([] { return true; }));
    s.renewed(1, 20, 1024);
    s.wroteBeyondRows();
    EXPECT_FALSE(s.onlyTheMarkChanged(20, [] { return qint64{1024}; }));
    s.ended();
    EXPECT_EQ(s.transaction(), TxState::Open);

    // A file without the mark's table: nothing is renewed, and the table is not looked for again.
    s.begin();
    int looks = 0;
    EXPECT_FALSE(s.rowsDue([&] { return ++looks, false; }));
    EXPECT_FALSE(s.rowsDue([&] { return ++looks, false; }));
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(s.transaction(), TxState::Unmarked);
}

// The steps that no path of the layer takes, refused by the table the assertions check against.
TEST(TransactionState, StepsOutOfTurnAreRefused) {
    struct Case {
        TxStep step;
        TxState from;
    };
    for (const Case& c : {
             Case{TxStep::Renewed, TxState::Marked},           // a second renewal in one transaction
             Case{TxStep::Renewed, TxState::Unmarked},         // a renewal where there is no mark
             Case{TxStep::Renewed, TxState::Locked},           // a renewal before the write looked
             Case{TxStep::RowsDue, TxState::Marked},           // the mark settled twice
             Case{TxStep::Lock, TxState::Marked},              // the lock taken after a write
             Case{TxStep::StartLook, TxState::Locked},         // a look inside a write transaction
             Case{TxStep::StartLook, TxState::Looking},        // a look inside a look
             Case{TxStep::WriteMet, TxState::Open},            // a write stopped outside any look
             Case{TxStep::StartRenewing, TxState::Marked},     // the mark written again once renewed
             Case{TxStep::StartRenewing, TxState::Looking},    // the mark written by a look
             Case{TxStep::StartChecking, TxState::Renewing},   // the schema read while the mark is written
             Case{TxStep::Ended, TxState::Renewing},           // a step under way taken for the transaction
         })
        EXPECT_FALSE(StepAllowed(c.step, c.from)) << static_cast<int>(c.step) << " from " << static_cast<int>(c.from);
    EXPECT_TRUE(StepAllowed(TxStep::Renewed, TxState::MarkUndone));
    EXPECT_TRUE(StepAllowed(TxStep::StartChecking, TxState::Looking));
}

#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
// Where assertions are evaluated, a step out of turn stops the program before it moves anything.
TEST(TransactionStateDeathTest, ASecondRenewalInOneTransactionStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TransactionState s;
    s.begin();
    s.renewed(1, 0, 0);
    EXPECT_DEATH(s.renewed(1, 0, 0), "a step the transaction's state does not allow");
}
#endif

}  // namespace
