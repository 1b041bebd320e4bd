// Another program that uses a report file: a database browser or a backup job of the preparer's,
// in a process of its own, so that what the operating system does between two processes (its
// locks, a kill in the middle of a change) is what the tests see.
//
//   brevane_other_program <file>
//
// Reads one command a line from its input and answers each with the rows it gave ("row|a|b")
// and then "ok", or "error <code> <message>", flushed at once:
//   any SQL               run on the connection to <file> (which waits for no one)
//   .wait <ms>            the connection waits that long for a file another holds
//   .open <file>          lets the connection go and opens another file
//   .close                lets the connection go
//   .commit-every <ms> <sql>
//                         runs <sql> again and again, a commit each, one every <ms> milliseconds
//                         (a script or a sync tool at work), until the next line comes in, which
//                         it takes; then answers "row|<commits>|<refused>": the runs committed and
//                         those the engine refused (another holds the file)
//   .quit                 ends
// A test that kills the program in the middle of a transaction leaves what a crash leaves.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

sqlite3* db = nullptr;

void answer(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fail(int code, const char* message) { answer("error " + std::to_string(code) + " " + message); }

bool open(const std::string& path) {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) return true;
    fail(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    db = nullptr;
    return false;
}

int row(void*, int columns, char** values, char**) {
    std::string line = "row";
    for (int i = 0; i < columns; ++i) line += std::string("|") + (values[i] ? values[i] : "NULL");
    answer(line);
    return 0;
}

// Commits sql every ms milliseconds until a line is there to read, which it takes (so that it
// is not run as a command): how many committed, how many were refused.
void commitEvery(int ms, const std::string& sql) {
    long long committed = 0, refused = 0;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    do {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) ++committed;
        else ++refused;
    } while (::poll(&input, 1, ms) == 0);
    std::string next;
    std::getline(std::cin, next);
    answer("row|" + std::to_string(committed) + "|" + std::to_string(refused));
    answer("ok");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !open(argv[1])) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == ".quit") break;
        if (line == ".close") {
            if (db) sqlite3_close_v2(db);
            db = nullptr;
            answer("ok");
        } else if (line.rfind(".open ", 0) == 0) {
            if (open(line.substr(6))) answer("ok");
        } else if (line.rfind(".wait ", 0) == 0) {
            if (db) sqlite3_busy_timeout(db, std::atoi(line.c_str() + 6));
            answer("ok");
        } else if (!db) {
            fail(SQLITE_MISUSE, "no file is open");
        } else if (line.rfind(".commit-every ", 0) == 0) {
            const std::size_t sql = line.find(' ', 14);
            if (sql == std::string::npos) fail(SQLITE_MISUSE, "no statement given");
            else commitEvery(std::atoi(line.c_str() + 14), line.substr(sql + 1));
        } else {
            char* message = nullptr;
            const int rc = sqlite3_exec(db, line.c_str(), row, nullptr, &message);
            if (rc == SQLITE_OK) answer("ok");
            else fail(sqlite3_extended_errcode(db), message ? message : sqlite3_errstr(rc));
            sqlite3_free(message);
        }
    }
    if (db) sqlite3_close_v2(db);
    return 0;
}
