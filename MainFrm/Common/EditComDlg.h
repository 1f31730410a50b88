#pragma once
// TEditComDlg: the record edit dialog. It opens one record of one table in a
// mode ("A" add, "M" modify, "C" copy, "Q" view), shows its fields in the
// controls an heir bound to them, checks required fields, applies the change
// to the server, logs a modification field by field and shows refused
// updates translated. A save that fails keeps the dialog open with the
// operator's values. The rules live in EditDialogLogic.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/Common/EditDialogLogic.h"
#include "MainFrm/Common/FieldBindings.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;

namespace aq {

class ClientDataSet;
class MessageSeam;
class TMainDM;

class TEditComDlg : public TDlgComFrm {
    Q_OBJECT
    Q_PROPERTY(QString EditMode MEMBER EditMode)
    Q_PROPERTY(QString KeyWhere MEMBER KeyWhere)
    Q_PROPERTY(QVariant FirstFieldValue MEMBER FirstFieldValue)
public:
    TEditComDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TEditComDlg() override;

    QString EditMode;
    QString KeyWhere;
    QVariant FirstFieldValue;
    QString GridFile;
    /// The saves of this dialog: 1 when created, plus 1 per save. The list
    /// that opened it reads it afterwards (more than 1: something was
    /// saved). Dialogs that save through server procedures count their
    /// saves here too.
    int SaveCount = 1;

    ClientDataSet* FDataSet = nullptr;
    ClientDataSet* cdsMaster = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "保存并新增"

    QAction* actPost = nullptr;
    QAction* actCancel = nullptr;
    QAction* ActPrint = nullptr;
    QAction* actPrintManage = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actFirst = nullptr;
    QAction* actPrior = nullptr;
    QAction* actNext = nullptr;
    QAction* actLast = nullptr;
    QAction* actNew = nullptr;
    QAction* actDel = nullptr;
    QAction* actEdit = nullptr;

    /// The declared select of FDataSet (see platform/catalog).
    void setStatement(const QString& name);
    /// Binds a control to a field of FDataSet: QLineEdit (text, numbers and
    /// decimals as text), QSpinBox, QCheckBox, QComboBox (item index = value),
    /// QDateEdit. The label is what the operator reads beside the control
    /// (messages about the field name it); empty: the field's display label.
    /// Spin boxes, combo boxes and date boxes change by the mouse wheel only
    /// while they have the focus.
    void bindField(QWidget* control, const QString& fieldName, const QString& label = QString());
    /** Every value the controls hold can be stored in its field (text not
     *  longer than the field, numbers that are numbers and in range). The
     *  first that cannot is named by its label in a box, its control gets
     *  the focus, and the answer is false; nothing has been sent. */
    bool checkStorable();
    /// Fields to controls (after opening and after code changed a field).
    void loadControls();
    /// Controls to fields; true when any value changed.
    bool storeControls();
    /// Unposted changes: a control differs from its field, or the record is modified.
    bool hasUnpostedChanges();

    EditModeKind mode() const { return EditDialogLogic::modeOf(EditMode); }
    EditDialogLogic& logic() { return *m_logic; }
    TMainDM& dm() { return m_dm; }
    MessageSeam& messages() { return m_msg; }
    /// True once the record was opened (FormShow ran).
    bool opened() const { return m_opened; }

    // overridable operations
    virtual bool CheckRequired();
    virtual bool SaveData();

    /// Opens the record per mode; runs once when the dialog is first shown.
    virtual void FormShow();

public slots:
    virtual void actPostExecute();
    void actCancelExecute();
    /// Prints the record with the form's default template (the shipped
    /// record print while the template was never designed); without one,
    /// the template manager (right 1008).
    void ActPrintExecute();
    void actPrintManageExecute();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Brings a control into view and gives it the focus (heirs with pages
    /// show its page first).
    virtual void showControl(QWidget* control);
    void closeEvent(QCloseEvent* event) override;
    /// The closing question; true when the dialog may close.
    bool FormCloseQuery();
    void done(int result) override;
    /// Closes with the result, once (whatever asked first wins).
    void finish(int result);

    TMainDM& m_dm;
    MessageSeam& m_msg;
    QString m_baseCaption;

private:
    std::unique_ptr<FieldBindings> m_bindings;
    std::unique_ptr<EditDialogLogic> m_logic;
    bool m_opened = false;
    bool m_closeDecided = false;
    bool m_finished = false;
};

} // namespace aq
