#pragma once
// TQueryFrm: the list window almost every business function starts from: a
// tool bar and a grid over the rows of one client dataset (cdsDetail),
// with the actions every list shares: add, modify, copy, delete, find,
// print (with the drop-down of the window's templates), export, grid
// settings, print templates, refresh, next page, tick all and invert. Each
// action checks its right (its Tag); add, modify, copy and view open the
// heir's record dialog through LoadEditDlg. The window logs entering and
// leaving. Opened by the main window's actions as a child window.
//
// An heir names its window, caption and statement, adds its fields and
// columns, sets the grid's key field and the Tags of the actions it uses,
// and overrides LoadEditDlg to create its dialog (see docs/basewindows.md):
//
//     class TCM_AreaFrm : public TQueryFrm {
//     public:
//         TCM_AreaFrm(TMainDM& dm, MessageSeam& msg, QWidget* parent = nullptr)
//             : TQueryFrm(dm, msg, parent) {
//             setObjectName("CM_AreaFrm");
//             setWindowTitle("片区管理");
//             cdsDetail->setStatement("CM_Area");
//             dxDBGrid1->addColumn("AreaCode", "片区代码");
//             dxDBGrid1->setKeyField("AreaCode");
//             setActionTags(2001);
//         }
//         void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override {
//             EditDlg = new TCM_AreaDlgFrm(dm(), messages(), this);
//             TQueryFrm::LoadEditDlg(mode, dlgMode, key);
//         }
//     };
//
// The rules live in ListWindowLogic and FormSupport.

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/ListWindowLogic.h"

#include <QDialog>
#include <memory>

class QAction;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;

namespace aq {

class ClientDataSet;
class DBGrid;
struct GridCellStyle;
class MessageSeam;
class TEditComDlg;
class TMDComFrm;
class TMainDM;

class TQueryFrm : public QDialog, public ListWindowPort {
    Q_OBJECT
public:
    TQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TQueryFrm() override;

    TMainDM& dm() const { return m_dm; }
    MessageSeam& messages() const { return m_msg; }
    FormSupport& support() { return m_support; }
    ListWindowLogic& logic() { return *m_logic; }
    /// The window's function code (its "Tag", given by the action that opened it).
    int Tag() const { return property("Tag").toInt(); }

    // ---- components
    QFrame* Panel20 = nullptr;  ///< the top row: the tool bars
    QWidget* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr; ///< first, prior, next, last, refresh
    QToolBar* ToolBar5 = nullptr;
    QToolBar* ToolBar3 = nullptr; ///< find, export, print (with pmPrint), help
    QToolBar* ToolBar4 = nullptr; ///< for the heir's buttons
    QToolBar* ToolBar6 = nullptr; ///< return
    QFrame* Panel99 = nullptr;
    QFrame* Panel1 = nullptr;     ///< the client area; grids placed on it read the stored layout
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsDetail = nullptr;
    QMenu* PopupMenu1 = nullptr;  ///< the grid's context menu
    QMenu* pmPrint = nullptr;     ///< the print drop-down
    QToolButton* btnPrint = nullptr;

    QAction* actNew = nullptr;
    QAction* actDel = nullptr;
    QAction* actEdit = nullptr;
    QAction* actSave = nullptr;
    QAction* actCancel = nullptr;
    QAction* actQuery = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPrint = nullptr;
    QAction* actAudit = nullptr;
    QAction* actNAudit = nullptr;
    QAction* actExport = nullptr;
    QAction* actQuit = nullptr;
    QAction* First = nullptr;
    QAction* Prior = nullptr;
    QAction* Next = nullptr;
    QAction* Last = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actFilter = nullptr;
    QAction* actSetGrid = nullptr;
    QAction* actPrintManage = nullptr;
    QAction* actNextPage = nullptr;
    QAction* actHelp = nullptr;
    QAction* ActSelectAll = nullptr;
    QAction* ActNoAll = nullptr;
    QAction* PriorPage = nullptr;

    // ---- public fields
    TEditComDlg* EditDlg = nullptr; ///< created by the heir's LoadEditDlg ("M")
    TMDComFrm* MDComFrm = nullptr;  ///< created by the heir's LoadEditDlg ("MD")
    QString DlgMode = QStringLiteral("M");
    QString GridFile;

    /// Gives the actions of a window with function code `code` their Tags:
    /// code × 1000 + 1 add, + 2 modify, + 3 delete, + 4 audit, + 5 unaudit.
    void setActionTags(int code);
    /// The column of the main grid on the field "Selected" (ticks).
    int tickColumn() const;
    /// The grid the actions work on: the focused one, the main grid when
    /// nothing in the window has the focus, null when another control has it.
    DBGrid* activeGrid() const;
    /// The grid that shows a dataset (its columns lay out a list print); null when none.
    const DBGrid* gridOf(const ClientDataSet* data) const;

    // ---- overridable operations
    /** Shows the record dialog the heir created (EditDlg for "M", MDComFrm
     *  for "MD") in the mode for the key condition and frees it. Heirs
     *  create their dialog first, then call this. */
    virtual void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere);
    /// Enables the actions by the state of cdsDetail.
    virtual void SetActionsEnabled(bool Value);

    // ---- handlers heirs may extend (call the base)
    virtual void FormCreate();
    virtual void FormShow();
    virtual void cdsDetailAfterScroll();
    virtual void cdsDetailAfterOpen() {}
    virtual void dxDBGrid1DblClick();
    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDelExecute();
    virtual void actCopyExecute();
    virtual void actPrintExecute();
    virtual void actQueryExecute();
    virtual void actExportExecute();
    virtual void actRefreshExecute();
    virtual void actNextPageExecute();
    virtual void actSaveExecute();
    virtual void actCancelExecute();
    virtual void actSetGridExecute();
    /// The template manager; run by its action the right 1008 is checked first.
    virtual void actPrintManageExecute(bool byAction = false);
    virtual void ActSelectAllExecute();
    virtual void ActNoAllExecute();
    virtual void actQuitExecute();
    virtual void actHelpExecute() {}

    // ---- print drop-down
    void CreateReportMenu();
    QAction* AddMenuItems(const QString& caption, bool checked);
    virtual void MenuClick(QAction* item);

    // ---- ListWindowPort
    QString caption() const override { return windowTitle(); }
    QString keyField() const override;
    bool tickColumnVisible() const override;
    int showDialog(const QString& mode, const QString& keyWhere) override;
    void setActionsEnabled(bool value) override { SetActionsEnabled(value); }

    /// The saves of the last dialog LoadEditDlg showed.
    int lastDialogSaves() const { return m_lastSaves; }
    /// How the last dialog LoadEditDlg showed ended (QDialog::Accepted when
    /// closed with OK, whether or not anything was saved).
    int lastDialogResult() const { return m_lastResult; }

protected:
    /// A list dialog (TDlgQueryFrm) closes and frees differently.
    void setDialogBehaviour();
    bool isListDialog() const { return m_listDialog; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    /// The closing question; true when the window may close.
    virtual bool FormCloseQuery();
    /// The grid painting: light green on even rows.
    virtual void dxDBGrid1CustomDrawCell(GridCellStyle& style);
    /// A right click on the grid: the grid menus over a header or footer, else PopupMenu1.
    void dxDBGrid1MouseUp(DBGrid* grid, const QPoint& pos);
    /// Makes an action of the tool bars with its caption, hint, shortcut and Tag.
    QAction* makeAction(const char* name, const QString& caption, const QString& hint,
                        const QKeySequence& key = {}, int tag = 0);

    TMainDM& m_dm;
    MessageSeam& m_msg;
    FormSupport m_support;
    std::unique_ptr<ListWindowLogic> m_logic;

private:
    void closeWindow();

    int m_lastSaves = 0;
    int m_lastResult = 0;
    bool m_created = false;
    bool m_shownOnce = false;
    bool m_listDialog = false;
    bool m_wasActive = false;
};

} // namespace aq
