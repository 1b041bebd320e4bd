#include "support/settings_apart.h"

#include <gtest/gtest.h>

#include <QApplication>

// Every test program runs inside a QApplication (windows are drawn off screen in tests).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const brevane::test::SettingsApart settings;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
