/*
 * Thin wrappers over the print engine and its code page conversion.
 */
#include "support/print_for_tests.h"

#include "core/print/cp1252.h"
#include "core/print/print_engine.h"

namespace brevane {

QByteArray toCp1252(const QString& text) {
    QByteArray out;
    // appendCp1252 adds to its target, so out starts empty.
    appendCp1252(out, text);
    return out;
}

void WritePrintFile(const QString& path, const std::function<void(int file)>& body) {
    MakePrintFile(path, body).name();
}

}  // namespace brevane
