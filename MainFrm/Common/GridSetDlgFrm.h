#pragma once
// TGridSetDlgFrm: the grid settings dialog. Three pages: the columns
// (caption, shown, font, header and content alignment, footer summary), the
// grid's options with its colours and fonts, and the bands (only while the
// grid shows bands). Every change goes to the grid at once, so the grid
// shows it while the dialog is open; OK makes the caller store the layout,
// Cancel stores nothing (the grid keeps the changes until its window closes).
//
// Use: create it, LoadGridColumns(grid), show it modally through the message
// seam, on OK store the layout (ShowGridSettings in GridSupport.h does all of
// it). The font and colour dialogs are shown through the seam too.

#include "MainFrm/Common/DlgComFrm.h"
#include "platform/grid/DBGrid.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QFontDialog;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace aq {

class MessageSeam;

class TGridSetDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TGridSetDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent = nullptr);
    ~TGridSetDlgFrm() override;

    /// The grid being shaped.
    QPointer<DBGrid> TargetGrid;

    // Columns of the column page's tree list.
    enum ColumnsColumn {
        TLCustomizeColumn = 0,    ///< "列名"
        TLCustomizeIsVisible = 1, ///< "显示"
        TLCustomizeFontName = 2,  ///< "字体"
        TLCustomizeHeadAlign = 3, ///< "标题对齐"
        TLCustomizeAlign = 4,     ///< "内容对齐"
        TLCustomizeSum = 5,       ///< "脚注"
    };
    enum BandsColumn { dxBandName = 0, dxBandIsVisible = 1, dxBandAlign = 2 };

    QTabWidget* RzPageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; ///< "自定义列"
    QWidget* TabSheet2 = nullptr; ///< "表格选项"
    QWidget* TabSheet3 = nullptr; ///< "自定义分组"
    QTreeWidget* TLCustomize = nullptr;
    QTreeWidget* dxBandsCust = nullptr;
    QCheckBox* dxCheckEdit1 = nullptr; ///< "群组面板"
    QCheckBox* dxCheckEdit2 = nullptr; ///< "栏目标题"
    QCheckBox* dxCheckEdit3 = nullptr; ///< "合计页脚"
    QCheckBox* dxCheckEdit4 = nullptr; ///< "网格线"
    QCheckBox* dxCheckEdit5 = nullptr; ///< "分组页脚"
    QCheckBox* dxCheckEdit6 = nullptr; ///< "预览列"
    QCheckBox* dxCheckEdit7 = nullptr; ///< "分组标题"
    QLineEdit* dxEdit1 = nullptr;      ///< text colour (shown only)
    QLineEdit* dxEdit2 = nullptr;      ///< panel colour (shown only)
    QLineEdit* dxEdit3 = nullptr;      ///< band colour
    QLineEdit* dxEdit4 = nullptr;      ///< band font
    QLineEdit* dxEdit5 = nullptr;      ///< header colour
    QLineEdit* dxEdit6 = nullptr;      ///< header font
    QLineEdit* dxEdit7 = nullptr;      ///< grid line colour
    QFontDialog* FontDialog1 = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    QAction* actShowPage3 = nullptr;

    /// One row per column of the grid, in the order the operator sees them;
    /// then the bands when the grid shows them.
    void LoadGridColumns(DBGrid* grid);
    void LoadGridBands();
    /// The grid column a row stands for.
    int columnOfRow(QTreeWidgetItem* row) const;
    /// The row of a grid column, null when none.
    QTreeWidgetItem* rowOfColumn(int column) const;
    /// The pick list of a row's cell (alignment and summary columns).
    QComboBox* pickList(QTreeWidgetItem* row, int cell) const;
    QComboBox* bandPickList(QTreeWidgetItem* row) const;
    bool isBandPageVisible() const;

    // Handlers.
    void FormShow();
    /// A whole row to its column: caption, alignments, summary.
    void TLCustomizeEdited(QTreeWidgetItem* row);
    /// A cell changed: the caption or the shown check alone, any other cell the whole row.
    void TLCustomizeColumnChange(QTreeWidgetItem* row, int cell);
    void TLCustomizeIsVisibleToggleClick(QTreeWidgetItem* row);
    void TLCustomizeFontNameButtonClick(QTreeWidgetItem* row);
    void dxEdit3DblClick();
    void dxEdit4DblClick();
    void dxEdit5DblClick();
    void dxEdit6DblClick();
    void dxEdit7DblClick();
    void dxCheckEdit1Change();
    void dxCheckEdit2Change();
    void dxCheckEdit3Change();
    void dxCheckEdit4Change();
    void dxCheckEdit5Change();
    void dxCheckEdit6Change();
    void dxCheckEdit7Change();
    void dxBandsCustEdited(QTreeWidgetItem* row);
    void dxBandIsVisibleToggleClick(QTreeWidgetItem* row);
    void dxBandNameChange(QTreeWidgetItem* row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* addPickList(QTreeWidget* tree, QTreeWidgetItem* row, int cell, const QStringList& items,
                           const QString& current);
    void showColor(QLineEdit* box, const QColor& color);
    /// The colour dialog for a box; the grid setter takes the confirmed colour.
    void pickColor(QLineEdit* box, const QColor& start, void (DBGrid::*setter)(const QColor&));
    void pickFont(QLineEdit* box, const QFont& start, void (DBGrid::*setter)(const QFont&));
    void setBandPageVisible(bool visible);

    MessageSeam& m_msg;
    int m_filling = 0; // rows being filled: their changes are not edits
};

} // namespace aq
