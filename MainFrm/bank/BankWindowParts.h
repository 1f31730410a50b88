#pragma once
// What the bank editors share: the banks for the dialogs' lists, the tree
// list of a bank's rows per company ("共用" for the shared rows) with the
// copy to another bank and company, and the layout record dialog.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/customers/CustWindowParts.h"

class QTabBar;
class QComboBox;
class QSpinBox;
class QCheckBox;

namespace aq {

class ClientDataSet;
class DBGrid;

namespace bankwin {

/// The value of the "共用" tab and of the shared rows' company in the copy.
inline QString sharedValue() { return QStringLiteral("null"); }

/// Opens every bank (code and name, by code) into `banks`.
void openBanks(TMainDM& dm, ClientDataSet& banks);
/// The record dialogs' bank list: every bank opened into `banks` (a failure
/// shown as "错误原因：") and offered in `box`.
void loadBankChoices(TMainDM& dm, MessageSeam& messages, ClientDataSet& banks, QComboBox* box);
/// The code of the first bank of `banks`; empty when there is none.
QString firstBank(const ClientDataSet& banks);

/// The columns the collection and return layout lists share, in their order.
void addLayoutColumns(DBGrid& grid);

/// A tree list of one bank's rows of one table: the bank tree on the left, a
/// tab per company above the grid ("共用" first), copy of the ticked rows.
class TBankTreeListFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TBankTreeListFrm(TMainDM& dm, MessageSeam& messages, const QString& table, const QString& bankField,
                     QWidget* parent = nullptr);

    QTabBar* tabCompany = nullptr;

    void FormShow() override;
    void actCopyExecute() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
    /// The rows of the bank for the company value ("null" or empty: shared).
    void LoadBankFormat(const QString& company, const QString& bank);
    void dxDBTreeMasterClick();
    void tabChanged(int index);

    QString currentBank() const { return m_bank; }
    QString currentCompany() const { return m_company; }

protected:
    /// The heir's record dialog (its statement is set from the list's).
    virtual TEditComDlg* makeDialog() = 0;
    /// The last value the copy takes of the current row, and the copy of one
    /// row through the data module's wrapper (which shows a refusal).
    virtual QVariant copyKey() const = 0;
    virtual bool copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) = 0;

    QString m_table;
    QString m_bankField;
    QString m_bank;
    QString m_company = sharedValue();
};

/// The record dialog of a collection or return layout row. Rows made here
/// are shared rows: the dialog has no company.
class TBankLayoutDlg : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TBankLayoutDlg(TMainDM& dm, MessageSeam& messages, const QString& noteField, QWidget* parent = nullptr);

    QSpinBox* edtColSeq = nullptr;
    QComboBox* cmbBank = nullptr;
    QComboBox* cmbDataType = nullptr;
    QSpinBox* edtColLength = nullptr;
    QSpinBox* edtDecimal = nullptr;
    QComboBox* cmbAlign = nullptr;
    QComboBox* cmbFill = nullptr;
    QCheckBox* chkDecimalPoint = nullptr;
    QComboBox* cmbDateFormat = nullptr;
    QComboBox* cmbEndStr = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    /// The two checks before saving; false after showing the message.
    bool checkLayout();

protected:
    void newRecord() override;
    void lockForEdit() override;
    ClientDataSet* cdsBanks = nullptr;
};

/// A drop-down whose items carry their own texts as values.
QComboBox* addChoices(custfiles::TCodeDlg& dlg, const QString& field, const QString& label, const QStringList& items);

} // namespace bankwin
} // namespace aq
