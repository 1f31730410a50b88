#pragma once
// TTM_HandInvDlgFrm ("冲补水量"): corrects a meter's latest reading at the
// cashier's desk and charges it at once. Step0 picks the meter, the reading
// date and optionally the record (the picker TTM_WRQueryDlgFrm offers the
// meter's reading history); Next creates the period's row (RE_IniDatasTmp)
// or loads the typed one - only the meter's own latest unpaid row - and
// reopens an issued row (RE_DatasAudit 2, the meter named). Step1 edits the
// readings with the entry dialog's rules (reading::missingReason, the
// reading rule, the band), stores the row (RE_DatasUpdate) and issues it
// (RE_DatasAudit 1). Step2 charges it as a counter payment on the business
// date (TM_RemitDATA with a request id of this wizard), creates its bills
// and shows them in the bill dialog; after a charge Next never posts again,
// it shows that charge's bills. Leaving after a reopen issues the row again,
// or says which row is left open.

#include "MainFrm/counter/BillWizardFrm.h"
#include "MainFrm/counter/BatchChargeLogic.h"
#include "platform/common/Decimal.h"

#include <QDateTime>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace aq {

class TTM_HandInvDlgFrm : public TBillWizardFrm {
    Q_OBJECT
public:
    TTM_HandInvDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // Step0
    QLineEdit* edMeterNo = nullptr; ///< 水表编号
    QDateEdit* deReadDate = nullptr; ///< 抄表日期
    QLineEdit* edRecNo = nullptr;   ///< 记 录 号
    QPushButton* btnPick = nullptr;
    // Step1
    QLabel* lblCustomer = nullptr;
    QDateEdit* deLastDate = nullptr;
    QDateEdit* deThisDate = nullptr;
    QComboBox* cbState = nullptr;
    QLineEdit* edLastTon = nullptr;
    QLineEdit* edThisTon = nullptr;
    QLineEdit* edMinusLastTon = nullptr;
    QLineEdit* edMinusThisTon = nullptr;
    QLineEdit* edAddTon = nullptr;
    QLineEdit* edDerateTon = nullptr;
    QLineEdit* edForfeitTon = nullptr;
    QLineEdit* edAvgTon = nullptr;
    QLineEdit* edRecordTon = nullptr;
    QLineEdit* edCountTon = nullptr;
    QComboBox* cbSources = nullptr;
    QLineEdit* edDesc = nullptr;
    // Step2: the base's pay kind (cbPayKind) and bill table.
    // The bill table: the base's, its VAT line ticked when the customer takes VAT invoices (chkVAT).
    QLabel* lblFaces = nullptr; ///< 票面金额

    void FormCreate() override;
    void actCancelExecute() override;
    /// Leaving (Cancel, Esc, the close box): a row reopened here and not
    /// issued again is issued back, or the operator is told which row is open.
    void reject() override;
    /// Opens the reading-history picker on the meter (the button beside the record number).
    void pickRecord();
    /// Recomputes RecordTon and CountTon after a quantity was left.
    void quantityLeft();

    /// The row being corrected, as loaded (RE_DATA's fields by name).
    const QVariantMap& row() const { return m_row; }
    QString chargeId() const { return m_chargeId; }
    /// The face amounts shown on the bill page.
    handinv::Faces faces() const;
    /// The row reopened by this wizard and not issued again (0: none).
    qint64 reopenedRow() const { return m_reopened; }
    /// Replaces the bill dialog (tests): answers whether it closed with OK.
    std::function<bool(const QString& chargeId)> billDialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Back from the bill page reloads the row, unless it was charged.
    bool backFrom(int step) override;

private:
    void buildPages();
    bool next0() override;
    bool next1() override;
    bool next2() override;
    bool loadRow(qint64 recNo);
    void showRow();
    bool showBills();
    void refuse(const QString& text, QWidget* focus);

    QVariantMap m_row;
    qint64 m_reopened = 0;
    QString m_chargeId;
    QString m_requestId;
};

} // namespace aq
