// What a connection's transaction is in, with the report's mark, and the steps that move it on:
// one state at a time, each step checked against the states it may be taken from.
#pragma once

#include <QtGlobal>

#include <cstdint>

namespace brevane::db {

// The states, in the order a write transaction on a report file goes through them. The first six
// are the transaction's own; the last four are steps under way inside it, which keep the
// transaction's state beside them (TransactionState::transaction) and give it back as they end.
//
//   Open           No step of the layer's owed or taken in the transaction under way, if any:
//                  between transactions, in one that only reads, or in one whose writes so far
//                  wrote no rows. Allows reads; a write looks at the file first whenever the engine
//                  holds no write lock for it yet (looked). The state of a new connection.
//   Locked         A Transaction took the engine's write lock at its start (locked), and no write
//                  has looked at the file yet: the first one looks even so (looked -> Open).
//   Unmarked       A write of rows found no mark's table: nothing is renewed for the rest of the
//                  transaction (rowsDue -> Unmarked).
//   Marked         The mark was renewed at the transaction's first write of rows (renewed), and
//                  only rows were written since: whether anything but the mark changed is told by
//                  the count of changed rows and the journal's size, recorded at the renewal.
//   MarkedBeyondRows  The same, and since the renewal a write that count does not tell of (of a
//                  schema, or of a value in the header: wroteBeyondRows): the transaction changed
//                  more than the mark.
//   MarkUndone     A savepoint that held the renewal was rolled back (savepointUndone): nothing of
//                  the mark is in the transaction now, and the next write of rows renews it again.
//
//   Looking        Work that writes only when something is due has its look, in a read
//                  (Database::writeWhenDue): its first write of rows stops it (writeDue). Taken
//                  from Open only: the look is a transaction's first step.
//   WriteDue       That look met a write of rows and was stopped, nothing written: the work runs
//                  again whole in a Transaction once the look has ended.
//   Renewing       The mark is being written (its renewal, a new report's first mark, a copy's
//                  fresh one): the writes it makes renew nothing and look at nothing.
//   CheckingSchema The schema is being read for what another program changed, or copied: the
//                  writes made meanwhile are the layer's own, and look at nothing.
//
// Every transaction that ends (ended), whatever it was in, leaves Open; a connection back outside
// any transaction of the engine's clears what the mark's steps of the last one left (cleared), a
// lock taken but not yet looked at staying Locked.
enum class TxState : std::uint8_t {
    Open,
    Locked,
    Unmarked,
    Marked,
    MarkedBeyondRows,
    MarkUndone,
    Looking,
    WriteDue,
    Renewing,
    CheckingSchema,
};

// The steps between the states, each a function of TransactionState below.
enum class TxStep : std::uint8_t {
    Begin,            // an outermost transaction begins: -> Open
    Lock,             // it took the write lock at its start: Open | Locked -> Locked
    Looked,           // a write looked at the file: Locked -> Open, any other stays
    Cleared,          // no transaction of the engine's is under way: the mark's states -> Open
    RowsDue,          // a write of rows, on a file without the mark's table: Open | MarkUndone -> Unmarked
    Renewed,          // the mark renewed: Open | MarkUndone -> Marked
    WroteBeyondRows,  // Marked -> MarkedBeyondRows, any other stays
    SavepointUndone,  // a savepoint that held the renewal rolled back: Marked(BeyondRows) -> MarkUndone
    Ended,            // the outermost transaction committed or rolled back: any -> Open
    StartLook,        // Open -> Looking
    WriteMet,         // Looking | WriteDue -> WriteDue
    StartRenewing,    // Open | MarkUndone | Renewing -> Renewing
    StartChecking,    // any but Renewing -> CheckingSchema
};

// True for the states that are steps under way inside a transaction.
constexpr bool IsStepUnderWay(TxState s) { return s >= TxState::Looking; }

// True when the step may be taken in the state: for a step the transaction takes (Begin to
// Ended), the transaction's own state, the one a step under way keeps beside it.
constexpr bool StepAllowed(TxStep step, TxState from) {
    using S = TxState;
    switch (step) {
    case TxStep::Begin:
    case TxStep::Looked:
    case TxStep::Cleared:
    case TxStep::WroteBeyondRows:
    case TxStep::SavepointUndone:
    case TxStep::Ended: return !IsStepUnderWay(from);
    case TxStep::Lock: return from == S::Open || from == S::Locked;
    case TxStep::RowsDue:
    case TxStep::Renewed: return from == S::Open || from == S::MarkUndone;
    case TxStep::StartLook: return from == S::Open;
    case TxStep::WriteMet: return from == S::Looking || from == S::WriteDue;
    case TxStep::StartRenewing:
        return from == S::Open || from == S::MarkUndone || from == S::Renewing;
    case TxStep::StartChecking: return from != S::Renewing;
    }
    return false;
}

// The state of one connection's transaction and of the report's mark in it, moved on only by the
// steps below, each checked (in a build that evaluates assertions) against StepAllowed.
class TransactionState {
public:
    TxState state() const { return state_; }
    // The transaction's own state: the one it is in, or the one a step under way keeps beside it.
    TxState transaction() const { return IsStepUnderWay(state_) ? kept_ : state_; }

    // A step under way: entered from the state the connection is in, and left for it again (the
    // transaction's state as the step's own moves left it), as a scope. Entering the step the
    // connection is in already changes nothing.
    class Step {
    public:
        Step(TransactionState& s, TxStep start, TxState step) : s_(s), before_(s.state_) {
            s_.check(start, s_.state_);
            if (!IsStepUnderWay(before_)) s_.kept_ = before_;
            s_.state_ = step;
        }
        ~Step() { s_.state_ = IsStepUnderWay(before_) ? before_ : s_.kept_; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        TransactionState& s_;
        TxState before_;
    };
    Step looking() { return {*this, TxStep::StartLook, TxState::Looking}; }
    Step renewing() { return {*this, TxStep::StartRenewing, TxState::Renewing}; }
    Step checkingSchema() { return {*this, TxStep::StartChecking, TxState::CheckingSchema}; }

    bool isLooking() const { return state_ == TxState::Looking || state_ == TxState::WriteDue; }
    bool isRenewing() const { return state_ == TxState::Renewing; }
    bool isCheckingSchema() const { return state_ == TxState::CheckingSchema; }
    // The look met a write of rows (Looking -> WriteDue).
    void writeDue() {
        check(TxStep::WriteMet, state_);
        state_ = TxState::WriteDue;
    }

    void begin() { move(TxStep::Begin, TxState::Open); }
    void locked() { move(TxStep::Lock, TxState::Locked); }
    void looked() {
        check(TxStep::Looked, transaction());
        if (transaction() == TxState::Locked) own() = TxState::Open;
    }
    void cleared() {
        check(TxStep::Cleared, transaction());
        if (transaction() != TxState::Locked) own() = TxState::Open;
    }
    // A write of rows, whether it renews the mark: not when the mark is settled in this
    // transaction (renewed, or none to renew); when hasMark() (asked only then), yes; else it
    // never will in this transaction (-> Unmarked).
    template <class HasMark>
    bool rowsDue(HasMark&& hasMark) {
        const TxState t = transaction();
        if (t == TxState::Unmarked || t == TxState::Marked || t == TxState::MarkedBeyondRows) return false;
        if (hasMark()) return true;
        move(TxStep::RowsDue, TxState::Unmarked);
        return false;
    }
    // The mark renewed at the savepoint depth given, with the count of changed rows and the
    // journal's size then.
    void renewed(int depth, std::int64_t changes, qint64 journal) {
        move(TxStep::Renewed, TxState::Marked);
        markDepth_ = depth;
        changesAtMark_ = changes;
        journalAtMark_ = journal;
    }
    void wroteBeyondRows() {
        check(TxStep::WroteBeyondRows, transaction());
        if (transaction() == TxState::Marked) own() = TxState::MarkedBeyondRows;
    }
    // The savepoint at the depth given was rolled back.
    void savepointUndone(int depth) {
        check(TxStep::SavepointUndone, transaction());
        if (renewedMark() && markDepth_ >= depth) own() = TxState::MarkUndone;
    }
    void ended() { move(TxStep::Ended, TxState::Open); }

    bool renewedMark() const {
        return transaction() == TxState::Marked || transaction() == TxState::MarkedBeyondRows;
    }
    // True when the transaction changed nothing but the mark, given the count of changed rows and
    // the journal's size now (asked only when the mark is renewed: journal is called then alone).
    template <class JournalSize>
    bool onlyTheMarkChanged(std::int64_t changes, JournalSize&& journal) const {
        // A renewal undone with the part of the transaction it began, and none since: nothing written.
        if (transaction() == TxState::MarkUndone) return true;
        return transaction() == TxState::Marked && changes == changesAtMark_ && journal() == journalAtMark_;
    }

    // The savepoints under way: a count, which the names of the savepoints are made of.
    int depth = 0;

private:
    static void check(TxStep step, TxState from) {
        Q_ASSERT_X(StepAllowed(step, from), "TransactionState", "a step the transaction's state does not allow");
        Q_UNUSED(step);
        Q_UNUSED(from);
    }
    TxState& own() { return IsStepUnderWay(state_) ? kept_ : state_; }
    void move(TxStep step, TxState to) {
        check(step, transaction());
        own() = to;
    }

    TxState state_ = TxState::Open;
    // The transaction's state while a step is under way.
    TxState kept_ = TxState::Open;
    // Recorded at the renewal, to tell afterwards whether anything else changed: numbers read from
    // the engine then, which are data to compare with, not states.
    int markDepth_ = 0;
    std::int64_t changesAtMark_ = 0;
    qint64 journalAtMark_ = -1;
};

}  // namespace brevane::db
