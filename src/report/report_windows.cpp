/*
 * Registers three report windows with the main window by name, each with a factory that builds it
 * over the data module; only TFApplyData is passed the extra true flag, which the comment ties to
 * a single instance.
 */
#include "report_windows.h"

#include "report/apply_data_window.h"
#include "report/class_table_window.h"
#include "report/test_item_windows.h"
#include "shell/main_window.h"

void registerReportWindows()
{
    TFmain::registerWindow(QStringLiteral("TFSetBJB"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFSetBJB(dm); });
    TFmain::registerWindow(QStringLiteral("TFSetCSXMB"),
                           [](TFDM& dm, TFmain&) -> QWidget* { return new TFSetCSXMB(dm); });
    // Created once: a second command brings it to the front.
    TFmain::registerWindow(
        QStringLiteral("TFApplyData"),
        [](TFDM& dm, TFmain&) -> QWidget* { return new TFApplyData(dm); }, true);
}
