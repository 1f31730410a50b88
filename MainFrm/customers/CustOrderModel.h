#pragma once
// The change orders' common model: one list window over a date tree and one
// editor, both driven by the kind's descriptor (table, statement, codes kind
// × 1000 + 1..5, texts, bands, the editor's fields and lookup). The kinds
// (basic data 2011, water-use kinds 2012, bill kind 2013) are short heirs
// that give their descriptor and, where they have them, their own checks.
//
// Orders are edited and deleted only while unaudited and only within the
// session's company; audit and unaudit go through the kind's server
// procedure, which alone changes the customer or meter file. Every log entry
// follows what the server accepted.

#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/DateTreeListFrm.h"
#include "platform/common/Condition.h"

#include <QList>
#include <QStringList>
#include <functional>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace aq {

class TCM_OrderDlgFrm;

struct CustOrderKind {
    using Column = ListColumn;
    using Band = ListBand;
    /// A copy from the key's lookup row into the order's old and new fields
    /// (`newField` empty: the field is copied once).
    struct Copy {
        const char* from;
        const char* oldField;
        const char* newField;
    };

    int code = 0;                 ///< 2011, 2012, 2013
    const char* table = "";       ///< CM_EditInfo ...
    const char* statement = "";   ///< the declared select of list and editor
    const char* listObject = "";  ///< "CM_EditInfoFrm"
    const char* listCaption = ""; ///< "用户档案变更"
    const char* dlgObject = "";
    const char* dlgCaption = "";
    const char* dlgTitle = "";    ///< the editor's title text
    const char* auditProc = "";   ///< spCM_EditInfo ...
    bool meterKeyed = false;      ///< the key is MeterNo (else CustID)
    bool rootByYearMonth = false; ///< the tree's root filters YearMonth (else the month of CreateDate)
    bool treeWithCompany = true;  ///< SY_GetComDateTree gets the company
    bool opensEmpty = false;      ///< the list opens on no rows (bill kind)
    const char* searchFields[3] = {"CustID", "CustName", "CustAddr"};
    QList<Band> bands;
    const char* lookupStatement = ""; ///< the key's lookup, parameter "cust" or "meter"
    /// The key's not-found text after the number (empty: the customer file's).
    const char* notFoundText = "";
    /// The meter picker lists meters in place (0) or removed ones (1).
    int pickerReMove = 0;
    QList<Copy> copies;
    /// A refusal of the audit procedure that stops the whole run (the
    /// arrears rule); empty: every refusal only passes the row over.
    const char* stopsRun = "";
    std::function<TCM_OrderDlgFrm*(TMainDM&, MessageSeam&, QWidget*)> dialog;
    /// The audit's log text of a row of the list (empty: the common text).
    std::function<QString(ClientDataSet& rows, int row)> auditLogText;

    QString keyField() const { return QString::fromLatin1(meterKeyed ? "MeterNo" : "CustID"); }
};

/// The list of a kind's orders beside its date tree.
class TCM_OrderListFrm : public TDateTreeListFrm {
    Q_OBJECT
public:
    TCM_OrderListFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent = nullptr);

    const CustOrderKind& kind() const { return m_kind; }

    void FormCreate() override;
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    void cdsDetailAfterScroll() override;
    using TDateTreeListFrm::SetAuditActions;
    /// The action state of an audited (or unaudited) current row.
    void SetAuditActions(bool audited);
    void ActListExecute() override;
    void dxDBTreeMasterClick() override;
    /// The find of the search boxes.
    void ActFastExecute();
    void actEditExecute() override;
    void actDelExecute() override;
    void actAuditExecute() override;
    void actNAuditExecute() override;
    /// Double click in the first search box: the customer picker (the meter
    /// picker on a list searched by meter) fills it.
    void dxEdit1DblClick();
    /// Locate mode: the first listed row whose search field begins with the text.
    void locate(int box, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// The kind's own audit log text, when it has one.
    QString auditLogText(QAction* action, int row, const QString& cust) const override;
    /// The kind's arrears rule stops the whole run.
    bool auditRefusalStopsRun(const QString& refusal) const override;

private:
    const CustOrderKind& m_kind;
};

/// The editor of one order: the key box, the old values (read only) and
/// the new ones.
class TCM_OrderDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TCM_OrderDlgFrm(TMainDM& dm, MessageSeam& messages, const CustOrderKind& kind, QWidget* parent = nullptr);

    QLineEdit* DBEdit1 = nullptr; ///< the key
    QLabel* TitleLabel = nullptr;
    QGroupBox* OldGroup = nullptr;
    QGroupBox* NewGroup = nullptr;
    QFormLayout* infoForm = nullptr;
    QFormLayout* oldForm = nullptr;
    QFormLayout* newForm = nullptr;
    QFormLayout* otherForm = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    /// Enter in the key box: the lookup of the typed key.
    void DBEdit1KeyPress();
    /// Double click in the key box: the picker, then the same lookup.
    void DBEdit1DblClick();
    /// Looks the key up and copies it into the order; false with a message
    /// when it is unknown or of another company.
    bool loadKey(const QString& key);

protected:
    /// A pair of boxes bound to the old (disabled) and new field.
    QWidget* addPair(const QString& label, const QString& oldField, const QString& newField,
                     const std::function<QWidget*(QWidget*)>& make = {});
    QLineEdit* addInfo(const QString& label, const QString& field);
    QWidget* addOther(const QString& label, const QString& field, QWidget* control = nullptr);
    /// The kind's checks before the save; false stops it.
    virtual bool checkBeforeSave() { return true; }
    /// After a key's row was copied (kinds fill looked-up extras).
    virtual void afterKeyLoaded() {}
    /// The kind's own checks of a looked-up row (after the company check);
    /// false, with its message shown, copies nothing.
    virtual bool acceptLookup(ClientDataSet& row, const QString& key) {
        (void)row;
        (void)key;
        return true;
    }
    /// Further copies from the looked-up row (before afterKeyLoaded).
    virtual void copyLookup(ClientDataSet& row) { (void)row; }
    bool isNew() const;

    const CustOrderKind& m_kind;
    QList<QWidget*> m_oldBoxes;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace aq
