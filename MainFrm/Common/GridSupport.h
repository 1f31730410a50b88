#pragma once
// What the windows do with their grids: read the operator's grid layouts
// when they are created, show the grid settings and store the layout on OK,
// and export a grid through the shared export (ExportGridDatas).
//
// Layout files: AppPath "Grid/" + operator + window name + ".ini" (the path
// AppPaths::gridFile builds), one section per grid named
// "<window name>.<grid name>". The folder is created when a layout is
// stored.

#include "MainFrm/Common/PublicVar.h"

#include <QList>
#include <QString>

class QWidget;

namespace aq {

class DBGrid;
class MessageSeam;
struct CommonVar;

/// "<window>.<grid>": the section of a grid in its window's layout file.
QString GridLayoutSection(const QString& windowName, const QString& gridName);

/** Reads the layout file into the grids that have a section in it (a grid
 *  is named by its objectName). A missing file changes nothing.
 *  @return the number of grids that took a layout. */
int LoadGridLayouts(const QString& gridFile, const QString& windowName, const QList<DBGrid*>& grids);

/** Every grid of a window wherever the window placed it (in panels,
 *  splitters, pages), in creation order; not the grids of other windows
 *  that it owns (dialogs it made). */
QList<DBGrid*> WindowGrids(const QWidget& window);

/** LoadGridLayouts for every grid of the window (WindowGrids), the window
 *  named by its objectName. */
int LoadWindowGridLayouts(const QString& gridFile, const QWidget& window);

/** Stores one grid's layout in its section of the file, creating the "Grid"
 *  folder when it is missing.
 *  @param[out] errorString why it could not be stored (may be null)
 *  @return false when the file name is empty or the file cannot be written. */
bool SaveGridLayout(const QString& gridFile, const QString& windowName, const DBGrid& grid,
                    QString* errorString = nullptr);

/** The grid settings action: TGridSetDlgFrm on the grid, shown modally
 *  through the seam; on OK the layout is stored (a failure is shown as
 *  "错误原因：" and the reason). Cancel stores nothing; the grid keeps the
 *  changes until its window closes.
 *  @return true when the operator pressed OK. */
bool ShowGridSettings(MessageSeam& messages, const CommonVar& vars, DBGrid& grid, const QString& gridFile,
                      const QString& windowName, QWidget* parent = nullptr);

/// The main program's export of a grid (GridExporter over DBGrid).
class DBGridExporter : public GridExporter {
public:
    explicit DBGridExporter(const DBGrid& grid) : m_grid(grid) {}
    bool isEmpty() const override;
    bool exportTo(GridExportFormat format, const QString& path) override;
    QString errorString() const override { return m_error; }

private:
    const DBGrid& m_grid;
    QString m_error;
};

/// ExportGridDatas for a grid of ours; nothing without a grid.
void ExportGridDatas(TMainDM& dm, const DBGrid* grid, const QString& suggestedName);

} // namespace aq
