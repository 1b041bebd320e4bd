#include "ecr/ecr_pair_journal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUrl>

namespace brevane {

namespace {

const QByteArray kFirstLine = "Brevane 2088 ECR pair journal 1";
constexpr qint64 kMarkedEnds = 64 * 1024;

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Names are written percent-encoded, so that no name can break a line.
QByteArray encodedName(const QString& name) { return QUrl::toPercentEncoding(name); }

// A plain name of a file in the journal's folder, or empty.
QString decodedName(const QByteArray& text) {
    const QString name = QUrl::fromPercentEncoding(text);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return name;
}

QByteArray markText(const FileMark& m) {
    return m.exists() ? QByteArray::number(m.size) + ' ' + m.digest : QByteArray("none");
}

std::optional<FileMark> markOfText(const QByteArray& text) {
    if (text == "none") return FileMark{};
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 2 || parts[1].isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 size = parts[0].toLongLong(&ok);
    if (!ok || size < 0) return std::nullopt;
    return FileMark{size, parts[1]};
}

// The block's lines followed by its check line.
QByteArray closed(const QByteArray& before, const QByteArray& lines) {
    return lines + "check " + sha256Hex(before + lines) + '\n';
}

// The value of a line "<key> <value>", or nothing.
std::optional<QByteArray> valueOf(const QByteArray& line, const char* key) {
    const QByteArray k = QByteArray(key) + ' ';
    if (!line.startsWith(k)) return std::nullopt;
    return line.mid(k.size());
}

bool readFirst(const QList<QByteArray>& lines, EcrPairJournal& j) {
    if (lines.size() != 4 || lines[0] != kFirstLine) return false;
    const auto tag = valueOf(lines[1], "tag");
    const auto ecr = valueOf(lines[2], "ecr");
    const auto pi = valueOf(lines[3], "pi");
    if (!tag || !ecr || !pi) return false;
    j.tag = QString::fromLatin1(*tag);
    j.ecrName = decodedName(*ecr);
    j.piName = decodedName(*pi);
    return j.tag.size() == 6 && !j.ecrName.isEmpty() && !j.piName.isEmpty() && j.ecrName != j.piName;
}

bool readNaming(const QList<QByteArray>& lines, EcrPairJournal& j) {
    if (lines.size() != 5 || lines[0] != "naming") return false;
    const char* keys[] = {"new-ecr", "new-pi", "earlier-ecr", "earlier-pi"};
    FileMark* marks[] = {&j.newEcr, &j.newPi, &j.earlierEcr, &j.earlierPi};
    for (int i = 0; i < 4; ++i) {
        const auto value = valueOf(lines[i + 1], keys[i]);
        const auto mark = value ? markOfText(*value) : std::nullopt;
        if (!mark) return false;
        *marks[i] = *mark;
    }
    // Both new files were complete when the block was written.
    if (!j.newEcr.exists() || !j.newPi.exists()) return false;
    j.naming = true;
    return true;
}

}  // namespace

FileMark MarkOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    FileMark m;
    m.size = info.size();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m.digest = "-";
        return m;
    }
    QByteArray ends = f.read(kMarkedEnds);
    if (m.size > 2 * kMarkedEnds) {
        if (!f.seek(m.size - kMarkedEnds)) {
            m.digest = "-";
            return m;
        }
    }
    ends += f.read(kMarkedEnds);
    m.digest = sha256Hex(ends);
    return m;
}

QByteArray EcrPairJournal::firstBlock() const {
    return closed({}, kFirstLine + "\ntag " + tag.toLatin1() + "\necr " + encodedName(ecrName) + "\npi " +
                          encodedName(piName) + '\n');
}

QByteArray EcrPairJournal::namingBlock(const QByteArray& before) const {
    return closed(before, "naming\nnew-ecr " + markText(newEcr) + "\nnew-pi " + markText(newPi) + "\nearlier-ecr " +
                              markText(earlierEcr) + "\nearlier-pi " + markText(earlierPi) + '\n');
}

std::optional<EcrPairJournal> EcrPairJournal::read(const QByteArray& bytes) {
    EcrPairJournal j;
    int blocks = 0;
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) break;  // a line cut short
        const QByteArray line = bytes.mid(at, end - at);
        if (const auto check = valueOf(line, "check")) {
            if (*check != sha256Hex(bytes.left(at))) break;
            const bool read = blocks == 0 ? readFirst(lines, j) : blocks == 1 && readNaming(lines, j);
            if (!read) break;
            ++blocks;
            lines.clear();
        } else {
            lines.push_back(line);
        }
        at = end + 1;
    }
    if (blocks == 0) return std::nullopt;
    return j;
}

}  // namespace brevane
