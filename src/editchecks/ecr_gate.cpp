#include "editchecks/ecr_gate.h"

#include "core/working_state.h"

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

namespace brevane {

namespace {

bool gateOpen = false;
sqlite3* gateConnection = nullptr;  // the connection the gate watches
int quietDepth = 0;
std::function<void()> onClosedByChange;

bool endsWithNoCase(const char* s, const char* tail) {
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && strcasecmp(s + n - m, tail) == 0;
}

// The tables the checks and the logs write: the findings, the registry and the process logs.
bool isOwnBookkeeping(const char* table) {
    return strcasecmp(table, "Error") == 0 || strcasecmp(table, "Worksheets") == 0 || endsWithNoCase(table, "ErrLog");
}

void onRowWritten(void*, int, const char* database, const char* table, sqlite3_int64) {
    if (!gateOpen || quietDepth > 0) return;
    // Temporary tables are no part of the report file.
    if (std::strcmp(database, "main") != 0 || isOwnBookkeeping(table)) return;
    gateOpen = false;
    if (onClosedByChange) onClosedByChange();
}

}  // namespace

void EcrGate::open() {
    if (!ws().isOpen()) return;
    // Installed on every opening: the report may have been opened again on a new connection.
    gateConnection = ws().db().handle();
    sqlite3_update_hook(gateConnection, &onRowWritten, nullptr);
    gateOpen = true;
}

void EcrGate::close() { gateOpen = false; }

// A report reached through another connection (a copy made by Save As) is not watched: the
// gate is closed for it until it is opened on that connection.
bool EcrGate::isOpen() { return gateOpen && ws().isOpen() && ws().db().handle() == gateConnection; }

void EcrGate::setOnClosedByChange(std::function<void()> f) { onClosedByChange = std::move(f); }

EcrGate::Quiet::Quiet() { ++quietDepth; }

EcrGate::Quiet::~Quiet() { --quietDepth; }

}  // namespace brevane
