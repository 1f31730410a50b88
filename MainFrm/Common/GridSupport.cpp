/*
 * Links a window's grids to their layout file, the settings dialog and the shared export. Loading
 * collects the window's grids and restores each from its own section, while saving writes a single
 * grid. Both build the section name from the window and grid names, so a layout is found again
 * only while neither name changes. The settings dialog works on the live grid, and the layout is
 * stored only after OK. For export, a short-lived adapter presents a DBGrid as the GridExporter
 * that the shared routine takes.
 */
#include "MainFrm/Common/GridSupport.h"

#include "MainFrm/Common/GridSetDlgFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "platform/common/IniFile.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/GridLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace aq {

QString GridLayoutSection(const QString& windowName, const QString& gridName)
{
    return windowName + u'.' + gridName;
}

int LoadGridLayouts(const QString& gridFile, const QString& windowName, const QList<DBGrid*>& grids)
{
    if (gridFile.isEmpty() || !QFileInfo::exists(gridFile))
        return 0;
    const IniFile file(gridFile);
    int loaded = 0;
    for (DBGrid* grid : grids) {
        if (grid && gridlayout::restore(*grid, file, GridLayoutSection(windowName, grid->objectName())))
            ++loaded;
    }
    return loaded;
}

QList<DBGrid*> WindowGrids(const QWidget& window)
{
    QList<DBGrid*> grids;
    for (DBGrid* grid : window.findChildren<DBGrid*>()) {
        // A grid of a dialog the window owns sits below a window of its own.
        const QWidget* w = grid;
        // The climb ends at the given window or at the first other window on the way: grid, panel,
        // window keeps the grid; grid, dialog stops at the dialog and drops it.
        while (w && w != &window && !w->isWindow())
            w = w->parentWidget();
        if (w == &window)
            grids << grid;
    }
    return grids;
}

int LoadWindowGridLayouts(const QString& gridFile, const QWidget& window)
{
    return LoadGridLayouts(gridFile, window.objectName(), WindowGrids(window));
}

bool SaveGridLayout(const QString& gridFile, const QString& windowName, const DBGrid& grid, QString* errorString)
{
    if (gridFile.isEmpty()) {
        if (errorString)
            *errorString = QStringLiteral("no layout file for this operator and window");
        return false;
    }
    // The folder may not be there yet (a new program folder, a new operator).
    const QString folder = QFileInfo(gridFile).absolutePath();
    // mkpath also succeeds when the folder already exists, so only a real failure ends here.
    if (!QDir().mkpath(folder)) {
        if (errorString)
            *errorString = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    IniFile file(gridFile);
    return gridlayout::save(grid, file, GridLayoutSection(windowName, grid.objectName()), errorString);
}

bool ShowGridSettings(MessageSeam& messages, const CommonVar& vars, DBGrid& grid, const QString& gridFile,
                      const QString& windowName, QWidget* parent)
{
    TGridSetDlgFrm dlg(vars, messages, parent);
    dlg.TargetGrid = &grid;
    dlg.LoadGridColumns(&grid);
    if (messages.execDialog(dlg) != QDialog::Accepted)
        return false;
    QString error;
    if (!SaveGridLayout(gridFile, windowName, grid, &error))
        ShowHintError(messages, QStringLiteral("错误原因：") + error);
    return true;
}

bool DBGridExporter::isEmpty() const
{
    const ClientDataSet* ds = m_grid.dataSet();
    // No data set, a closed one and one without rows all count as empty; the null test must come
    // first.
    return !ds || !ds->isActive() || ds->isEmpty();
}

bool DBGridExporter::exportTo(GridExportFormat format, const QString& path)
{
    // Drops the text of an earlier failure, which errorString() would otherwise still report after
    // this call.
    m_error.clear();
    gridexport::Format f = gridexport::Format::Text;
    switch (format) {
    case GridExportFormat::Text:
        f = gridexport::Format::Text;
        break;
    case GridExportFormat::Excel:
        f = gridexport::Format::Excel;
        break;
    case GridExportFormat::Html:
        f = gridexport::Format::Html;
        break;
    case GridExportFormat::Xml:
        f = gridexport::Format::Xml;
        break;
    // Neither is written here: the call fails with the error text left empty.
    case GridExportFormat::None:
    case GridExportFormat::Pdf:
        return false;
    }
    return gridexport::exportGrid(m_grid, f, path, &m_error);
}

void ExportGridDatas(TMainDM& dm, const DBGrid* grid, const QString& suggestedName)
{
    if (!grid) {
        // The cast picks the GridExporter overload; a bare nullptr would fit both pointer
        // overloads and not compile.
        ExportGridDatas(dm, static_cast<GridExporter*>(nullptr), suggestedName);
        return;
    }
    DBGridExporter exporter(*grid);
    ExportGridDatas(dm, &exporter, suggestedName);
}

} // namespace aq
