/*
 * Turns the journal of one pair's change of names into text and back. Writing joins lines of key,
 * space and value and hands them to JournalBlock; reading takes the blocks JournalBlocks yields
 * and parses them by position. The key spellings and line order on both sides must therefore
 * change together.
 */
#include "ecr/ecr_pair_journal.h"

#include <QList>

namespace brevane {

namespace {

const QByteArray kFirstLine = "Brevane 2088 ECR pair journal 1";

// Refuses a tag that is not six characters long, a name that decodes to nothing, and two equal
// names, which would give both files one final name.
bool readFirst(const QList<QByteArray>& lines, EcrPairJournal& j) {
    if (lines.size() != 4 || lines[0] != kFirstLine) return false;
    const auto tag = JournalValue(lines[1], "tag");
    const auto ecr = JournalValue(lines[2], "ecr");
    const auto pi = JournalValue(lines[3], "pi");
    if (!tag || !ecr || !pi) return false;
    j.tag = QString::fromLatin1(*tag);
    j.ecrName = NameInJournal(*ecr);
    j.piName = NameInJournal(*pi);
    return j.tag.size() == 6 && !j.ecrName.isEmpty() && !j.piName.isEmpty() && j.ecrName != j.piName;
}

bool readNaming(const QList<QByteArray>& lines, EcrPairJournal& j) {
    if (lines.size() != 5 || lines[0] != "naming") return false;
    const char* keys[] = {"new-ecr", "new-pi", "earlier-ecr", "earlier-pi"};
    FileMark* marks[] = {&j.newEcr, &j.newPi, &j.earlierEcr, &j.earlierPi};
    for (int i = 0; i < 4; ++i) {
        const auto value = JournalValue(lines[i + 1], keys[i]);
        const auto mark = value ? MarkInJournal(*value) : std::nullopt;
        // An earlier mark may stand for no file, as when nothing stood at the final name; only the
        // new files must exist.
        if (!mark) return false;
        *marks[i] = *mark;
    }
    // Both new files were complete when the block was written.
    if (!j.newEcr.exists() || !j.newPi.exists()) return false;
    // Set last: a block refused half way can leave some marks filled in, so look at naming before
    // using them.
    j.naming = true;
    return true;
}

}  // namespace

QByteArray EcrPairJournal::firstBlock() const {
    return JournalBlock({}, kFirstLine + "\ntag " + tag.toLatin1() + "\necr " + JournalName(ecrName) + "\npi " +
                                JournalName(piName) + '\n');
}

QByteArray EcrPairJournal::namingBlock(const QByteArray& before) const {
    return JournalBlock(before, "naming\nnew-ecr " + JournalMark(newEcr) + "\nnew-pi " + JournalMark(newPi) +
                                    "\nearlier-ecr " + JournalMark(earlierEcr) + "\nearlier-pi " +
                                    JournalMark(earlierPi) + '\n');
}

std::optional<EcrPairJournal> EcrPairJournal::read(const QByteArray& bytes) {
    const std::vector<QList<QByteArray>> blocks = JournalBlocks(bytes);
    EcrPairJournal j;
    if (blocks.empty() || !readFirst(blocks[0], j)) return std::nullopt;
    // The result is dropped on purpose: an unreadable second block leaves naming false, as if only
    // the first had been written.
    if (blocks.size() > 1) readNaming(blocks[1], j);
    return j;
}

}  // namespace brevane
