#include "import/windows/import_mdi_window.h"

#include <QObject>

#include <gtest/gtest.h>

namespace brevane::test {

// What runs on the container's destroyed signal (the main window working out its menus) finds
// no open container: the object is no longer one by then, and taking it for one was undefined.
TEST(ImportContainer, IsNoLongerTheOpenOneWhenItsDestroyedSignalRuns) {
    frmImportMDI* container = frmImportMDI::instance();
    ASSERT_EQ(frmImportMDI::existing(), container);
    bool ran = false;
    frmImportMDI* seen = container;
    QObject::connect(container, &QObject::destroyed, [&] {
        ran = true;
        seen = frmImportMDI::existing();
    });
    delete container;
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(frmImportMDI::existing(), nullptr);
}

}  // namespace brevane::test
