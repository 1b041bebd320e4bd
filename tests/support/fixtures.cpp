#include "support/fixtures.h"

#include "support/database_for_tests.h"

namespace brevane::test {

int ScriptedUser::messageBox(const QString& prompt, int buttons, const QString& title) {
    boxes.push_back({prompt, buttons, title});
    // The box is already recorded and no answer taken yet, so this hook can inspect it and still
    // queue the answer.
    if (whileShown) whileShown();
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Only the low three bits choose the default: 35 & 7 is 3, which gives Yes.
    const int set = buttons & 7;
    return set == mb::YesNo || set == 3 ? mb::Yes : mb::Ok;
}

QStringList ListedWindows::boundFormNames() const {
    QStringList out;
    for (const QString& n : names)
        if (bound.contains(n)) out << n;
    return out;
}

bool ListedWindows::unloadAllExcept(const QStringList& keep) {
    QStringList left;
    for (const QString& n : names)
        if (n.compare(QLatin1String("frmMain"), Qt::CaseInsensitive) == 0 || keep.contains(n, Qt::CaseInsensitive))
            left << n;
    names = left;
    return true;
}

ServicesScope::ServicesScope()
    : clock(std::make_shared<FixedClock>()),
      user(std::make_shared<ScriptedUser>()),
      windows(std::make_shared<ListedWindows>()),
      saved_(services()) {
    services() = Services{clock, user, windows};
}

ServicesScope::~ServicesScope() { services() = saved_; }

TempReport::TempReport() {
    path_ = dir_.filePath(QStringLiteral("TEST.CRF"));
    auto& s = ws();
    s = WorkingState{};
    s.CrfDatabase = test::CreateReport(path_);
    s.setPath(path_);
}

TempReport::~TempReport() {
    // The database closes here, before the members are destroyed and the temporary folder is
    // removed with them.
    auto& s = ws();
    s.CrfDatabase.reset();
    s = WorkingState{};
}

void TempReport::close() {
    ws().CrfDatabase.reset();
    ws().CrfPath.clear();
}

}  // namespace brevane::test
