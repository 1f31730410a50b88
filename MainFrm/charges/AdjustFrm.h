#pragma once
// The adjustment-record family: the list of a company's documents under a
// year/month/day tree (TCH_AdjustFrm) and the record dialog's shared parts
// (TCH_AdjustDlgFrm). A member is a short heir that names its table, list
// statement, audit procedure and function code and, where it differs, the
// first search box, the opening list and the delete path. How to write one:
// docs/adjustments.md.
//
// Documents are edited and deleted only while unaudited and only by their own
// company; 审核 and 反审 run the member's procedure once per ticked row of the
// session's company that is not yet in the wanted state. Every log line
// follows what the server accepted.

#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/DateTreeListFrm.h"
#include "platform/common/Condition.h"

#include <QList>
#include <QString>

class QFormLayout;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace aq {

class TCH_AdjustFrm : public TDateTreeListFrm {
    Q_OBJECT
public:
    TCH_AdjustFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // ---- what a member sets in its constructor
    /// The document table of the date tree ("CH_Forfeit").
    QString Table;
    /// The declared select of the list ("CH.forfeit").
    QString ListStatement;
    // AuditProc ("spCH_Forfeit") is the date-tree list's.
    /// The first search box: the meter number as a pattern (the family's),
    /// the customer number matched exactly, or as a pattern.
    enum class FirstBox { MeterLike, CustExact, CustLike };
    FirstBox FirstBoxKind = FirstBox::MeterLike;
    /// The date tree is asked for the session's company (else all).
    bool TreeWithCompany = true;
    /// The document's date the tree and the search select by.
    QString DateField = QStringLiteral("CreateDate");
    /// A declared command deleting one document (parameter "rec") on the
    /// server per row; empty: the ticked rows are deleted in the list and
    /// sent in one apply.
    QString DeleteCommand;
    /// Sets Table, ListStatement, AuditProc and the action codes
    /// (code x 1000 + 1..5: new, edit, delete, audit, unaudit).
    void setFamily(const QString& table, const QString& listStatement, const QString& auditProc, int code);

    // ---- hooks
    /// The list the window opens on: the session company's unaudited documents.
    virtual Condition OpeningCondition() const;
    /// Deletes the ticked, unaudited own rows (keys and customers given);
    /// answers the customers of the rows the server deleted.
    virtual QStringList DeleteRows(const QList<int>& recNos, const QStringList& custs);

    // ---- behaviour (overridden from the list base)
    void FormCreate() override;
    void cdsDetailAfterScroll() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actAuditExecute() override;
    void actNAuditExecute() override;
    void ActListExecute() override;
    void dxDBTreeMasterClick() override;
    /// The find of the three search boxes.
    void ActFastExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// The record dialog's shared parts: the new record's defaults, the customer
/// of a typed or picked meter or customer number (of the session's company
/// only) and the pick of a water-fee row from the arrears picker.
class TCH_AdjustDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TCH_AdjustDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// Adding or modifying (the record may change).
    bool editing() const;
    /// The record is a new one.
    bool isNew() const;
    /// CreateDate and CreateUser of a new record (the server stores it unaudited).
    void setNewDefaults();
    /// Reads the customer of a meter in place (CH.meterCustomer); refuses an
    /// unknown meter or one of another company with the family's boxes;
    /// else copies MeterNo (when `keepMeter`), CustID, CustName, CustAddr,
    /// CustPhone and CompCode into the record.
    bool loadMeter(const QString& meterNo, bool keepMeter = true);
    /// The same for a customer number (CH.customer), without a meter.
    bool loadCustomer(const QString& custId);
    /// The meter picker; the picked meter goes through loadMeter.
    bool pickMeter(bool keepMeter = true);
    /// The customer picker; answers the picked number ("" when none).
    QString pickCustomer();
    /// The arrears picker on the record's customer in single-pick mode;
    /// answers the picked RecNo (0 when none). "请先输入用户编号!" without one.
    /// `picked` receives the picked row's columns by name.
    int pickWaterRow(QVariantMap* picked = nullptr);
    /// Enter in the meter box: the meter's customer into a new record
    /// ("请输入水表编号!" when empty).
    void MeterKeyPress();

    void FormShow() override;

protected:
    /// Copies the looked-up row into the record; the heir may copy more.
    virtual void copyCustomer(ClientDataSet& row, bool keepMeter);
    /// The dialog's head: its names, function code and declared select, and
    /// on `content` the banner ("Label1") over the form it answers
    /// (`contentBox` holds both).
    QFormLayout* layOutForm(const QString& object, const QString& title, int tag, const QString& statement,
                            const QString& banner);
    QVBoxLayout* contentBox = nullptr;
    /// A line edit on `form`, named after its field and bound to it.
    QLineEdit* addLine(QFormLayout* form, const QString& label, const char* field, bool readOnly);
    /// The customer's read-only lines 用户名称, 用户地址, 用户电话 (after
    /// 用户编号 with `withNumber`).
    void addCustomerLines(QFormLayout* form, bool withNumber);
    /// The meter number box of a record keyed by meter: Enter runs
    /// MeterKeyPress, a double click the meter picker.
    void useMeterBox(QLineEdit* box);
    /// The key box is open (and focused) only while adding.
    void openKeyBox(QLineEdit* box);
    /// The family's save; true when a new record was saved with 保存并新增
    /// and the key box open: the heir then starts the next record.
    bool postStartsNext(QLineEdit* keyBox);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_meterBox = nullptr;
};

} // namespace aq
