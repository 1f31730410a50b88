#!/usr/bin/env bash
# Renders the splash, the login dialog with its connection settings open and
# the main window after a login under Xvfb into docs/screenshots/ (splash.png,
# login.png, main-window.png), and offscreen the grid with
# its settings dialog (grid.png, grid-settings.png), the report designer,
# preview and one prepared page (report-designer.png, report-preview.png,
# report-page.png), a printed bill (bill-page.png, from the PDF the bill dialog
# prints), the report centre and its report editor (report-centre.png,
# report-editor.png), the bill templates' manager and its new-template dialog
# (print-manager.png, new-style.png), the base windows (list-window.png, tree-list.png, master-detail.png,
# find-dialog.png), the card-writing dialog over the simulated card reader
# (write-card.png), the customer and meter pickers (customer-picker.png,
# meter-picker.png), the rights administration (rights-window.png,
# operator-editor.png, group-editor.png, password-reset.png), the administration tools
# (log-window.png, clear-logs.png, data-dictionary.png, company-editor.png), Handbench
# (handbench-main.png) and the projects (project-flows.png, project-application.png,
# project-steps.png).
# The first two come from a real start: a fresh
# data folder prepared by scripts/run.sh (demo database, Aquabill.ini on the
# embedded connection, navigation page), then the program's start-up and
# login as admin on it. Any message box on the way fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export AQ_BUILD_DIR=${AQ_BUILD_DIR:-$root/build}
build=$AQ_BUILD_DIR
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The folder is thrown away afterwards: a random password unless one is given.
export AQ_ADMIN_PASSWORD=${AQ_ADMIN_PASSWORD:-$(head -c 12 /dev/urandom | base64)}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build.sh"
fi
cmake --build "$build" --target aquabill-server aquabill mainfrm_screenshots grid_screenshots report_screenshots \
  bills_screenshots basewin_screenshots admin_screenshots admintools_screenshots
AQ_DATA_DIR="$data" AQ_PREPARE_ONLY=1 AQ_SKIP_BUILD=1 "$root/scripts/run.sh" >/dev/null
mkdir -p "$root/docs/screenshots"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/MainFrm/mainfrm_screenshots" "$root/docs/screenshots" --app-path "$data"
# Handbench: the main window with both sides filled, the diagnostics and the
# system information (a simulated handheld).
cmake --build "$build" --target handbench_screenshot
QT_QPA_PLATFORM=offscreen "$build/tests/handbench/handbench_screenshot" "$root/docs/screenshots"
QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/grid_screenshots" "$root/docs/screenshots"
QT_QPA_PLATFORM=offscreen "$build/tests/platform/report/report_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target writecard_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/writecard_screenshot" "$root/docs/screenshots"
QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/bills_screenshots" "$root/docs/screenshots"
QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/basewin_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target picker_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/pickers/picker_screenshots" "$root/docs/screenshots"
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/admin/admin_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target custfiles_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/custfiles_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target reading_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/reading/reading_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target handheld_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/reading/handheld_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target mastermeter_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/reading/mastermeter_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target reading_mng_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/reading/reading_mng_screenshot" "$root/docs/screenshots"
# The meter files manager and a reading history (meter-files.png, meter-history.png).
cmake --build "$build" --target custbatch_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/custbatch_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target custorders_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/custorders_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target meterorders_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/meterorders_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target custtasks_screenshot
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/customers/custtasks_screenshot" "$root/docs/screenshots"
cmake --build "$build" --target projects_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/projects/projects_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target stock_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/projects/stock_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target projects2_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/projects/projects2_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target readbase_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/readbase/readbase_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target periphery_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/periphery/periphery_screenshots" "$root/docs/screenshots"
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/admin/admintools_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target tariffs_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/tariffs/tariffs_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target bank_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/bank/bank_screenshots" "$root/docs/screenshots"
# The cashier settings dialog's numbers page, the print-bills dialog and the counter window
# (counter-settings-numbers.png, counter-print-bills.png, counter-window.png).
cmake --build "$build" --target bankrun_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/bank/bankrun_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target consign_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/bank/consign_screenshots" "$root/docs/screenshots"
# The cashier settings dialog's numbers page (counter-settings-numbers.png).
cmake --build "$build" --target counter_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/counter/counter_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target billmng_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/counter/billmng_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target charges_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/charges/charges_screenshots" "$root/docs/screenshots"
cmake --build "$build" --target sanitation_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/charges/sanitation_screenshots" "$root/docs/screenshots"
# The adjustment documents and other charges (adjust-*.png).
cmake --build "$build" --target adjust_screenshots
AQ_TEST_DB=sqlite QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/charges/adjust_screenshots" "$root/docs/screenshots"
# The demo company's month (docs/month.md): a cashier's program, the system
# menu, the month's reports and the collection report's preview (month-*.png).
cmake --build "$build" --target month_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/MainFrm/month_screenshots" "$root/docs/screenshots"
