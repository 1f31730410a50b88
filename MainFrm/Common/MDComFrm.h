#pragma once
// TMDComFrm: the modal dialog of a document with lines: the master record
// in edits bound to FDataSet (placed on pnlMaster), its lines in a grid
// (cdsDetail in dxDBGrid1). It opens the master by a key condition in the
// modes of the record dialog ("A", "M", "C", anything else views), lets the
// operator add, change and delete lines while the master is being edited,
// checks required values of both, and saves master and lines together in
// one transaction (MasterDetailLogic). Actions whose Tag the operator is
// not granted are hidden. SaveCount starts at 1 and grows by one per save;
// the list that opened the dialog reads it.
//
// An heir sets its name, caption and Tag, the statements of FDataSet and
// cdsDetail, links the lines to the master (FDataSet->addDetail), binds its
// master edits with bindField and adds the grid's columns; it narrows the
// lines to the opened document in FDataSetAfterOpen.

#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MasterDetailLogic.h"

#include <QDialog>
#include <QVariant>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TMDComFrm : public QDialog {
    Q_OBJECT
public:
    TMDComFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TMDComFrm() override;

    TMainDM& dm() const { return m_dm; }
    MessageSeam& messages() const { return m_msg; }
    FormSupport& support() { return m_support; }
    MasterDetailLogic& logic() { return *m_logic; }

    // ---- public fields
    QString EditMode;
    QString KeyWhere;
    QVariant FirstFieldValue; ///< the first master field in mode "A"; "0" or none leaves it empty
    int SaveCount = 1;
    QString GridFile;

    // ---- components
    QFrame* Panel11 = nullptr;
    QLabel* LabTitle = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel20 = nullptr;
    QToolBar* ToolBar2 = nullptr; ///< first, prior, next, last
    QToolBar* ToolBar5 = nullptr;
    QToolBar* ToolBar3 = nullptr; ///< add, modify, delete (lines)
    QToolBar* ToolBar4 = nullptr; ///< export, print (with pmPrint), help
    QWidget* pnlMaster = nullptr; ///< the heir's master edits
    QFrame* Panel1 = nullptr;
    QLabel* pnlRecordCount = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    QFrame* Panel2 = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "保存并新增"
    QFrame* Panel100 = nullptr;
    QPushButton* BitBtn1 = nullptr; ///< "确认"
    QPushButton* BitBtn2 = nullptr; ///< "取消"
    QMenu* PopupMenu1 = nullptr;
    QMenu* pmPrint = nullptr;
    QToolButton* btnPrint = nullptr;
    ClientDataSet* FDataSet = nullptr;
    ClientDataSet* cdsDetail = nullptr;

    QAction* actNew = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDel = nullptr;
    QAction* actSave = nullptr;
    QAction* actCancel = nullptr;
    QAction* actQuery = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPrint = nullptr;
    QAction* actAduit = nullptr;
    QAction* actNAduit = nullptr;
    QAction* actPost = nullptr; ///< "导出"
    QAction* actQuit = nullptr;
    QAction* First = nullptr;
    QAction* Prior = nullptr;
    QAction* Next = nullptr;
    QAction* Last = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSetGrid = nullptr;
    QAction* actPrintManage = nullptr;
    QAction* ActHelp = nullptr;

    /// The master's declared select.
    void setStatement(const QString& name);
    /// Binds a master edit to a field of FDataSet (see FieldBindings).
    /// Binds a master edit; `label` names it in messages (empty: the label beside it).
    void bindField(QWidget* control, const QString& fieldName, const QString& label = QString());
    void loadControls();
    bool storeControls();
    EditModeKind mode() const { return EditDialogLogic::modeOf(EditMode); }

    // ---- overridable operations
    /// Lines may change only while the master is being edited (heirs call it).
    virtual void SetDetailActions();
    virtual bool SaveMasterDetail();
    virtual bool CheckMasterInput();
    virtual bool CheckDetailInput();

    // ---- handlers heirs may extend (call the base)
    virtual void FormCreate();
    virtual void FormShow();
    /// After the master opened: the lines are opened when closed (heirs narrow them first).
    virtual void FDataSetAfterOpen();
    virtual void BitBtn1Click();
    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDelExecute();
    virtual void actPostExecute();
    virtual void actPrintExecute();
    virtual void actPrintManageExecute();
    virtual void actSetGridExecute();
    virtual void actRefreshExecute();
    virtual void actQuitExecute();
    virtual void ActHelpExecute() {}
    /// The audit hooks check the action's right; false when refused (heirs stop then).
    virtual bool actAduitExecute();
    virtual bool actNAduitExecute();

    // ---- print drop-down
    void CreateReportMenu();
    QAction* AddMenuItems(const QString& caption, bool checked);
    virtual void MenuClick(QAction* item);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QAction* makeAction(const char* name, const QString& caption, const QKeySequence& key = {},
                        const QString& hint = QString());
    /// The lines dataset the line actions work on (the second tab's in the two-tab dialog).
    virtual ClientDataSet* currentDetail() { return cdsDetail; }
    /// The company selection of the print drop-down: empty lists the shared templates.
    virtual QString reportCompanySelector() const { return QString(); }
    /// RMDBDataSet1 (the master's current record), RMDBDataSet2 (the lines), and more in heirs.
    virtual PrintSources printSources() const;
    /// The editor of a master field, null when none is bound.
    QWidget* editorOf(const QString& field) const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    FormSupport m_support;
    std::unique_ptr<FieldBindings> m_bindings;
    std::unique_ptr<MasterDetailLogic> m_logic;
    QString m_baseCaption;

private:
    bool m_created = false;
    bool m_shown = false;
};

} // namespace aq
