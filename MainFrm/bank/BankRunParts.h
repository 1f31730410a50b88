#pragma once
// What the bank runs' windows share: the bank box over the operator's bank
// list, the radio groups, the layouts and answer codes of a bank read for
// the session's company, the rows of a list as the file engine reads them.

#include "MainFrm/bank/BankFileEngine.h"

#include <QButtonGroup>
#include <QHash>
#include <QMap>
#include <QString>

class QComboBox;
class QGroupBox;
class QWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

namespace bankrun {

/// A radio group: a titled box of buttons, the button ids their indexes.
class RadioGroup : public QButtonGroup {
    Q_OBJECT
public:
    RadioGroup(QWidget* parent, const QString& name, const QString& title, const QStringList& items);
    QGroupBox* box() const { return m_box; }
    int itemIndex() const { return checkedId(); }
    void setItemIndex(int index);
    void setEnabled(bool enabled);

private:
    QGroupBox* m_box = nullptr;
};

/// The account types "全部", "单位(对公)", "个人(对私)": the index is the
/// procedures' account-type argument.
QStringList accountKinds();
/// A drop-down "cmbKind" of the account types.
QComboBox* makeKindBox(QWidget* parent);
/// A bank box: the banks of the operator's list, code as data, "code name" shown.
QComboBox* makeBankBox(QWidget* parent, const QString& name);
/// Fills the box from the operator's bank list and, when given, opens
/// `banks` on the same list (the source of addBankNames).
void fillBanks(TMainDM& dm, QComboBox& box, ClientDataSet* banks = nullptr);
/// The lookup field "BankNames" (银行名称) of a list with a BankCode: the
/// bank's name in `banks`. Only while `list` is closed.
void addBankNames(ClientDataSet& list, ClientDataSet& banks);
QString bankOf(const QComboBox& box);
/** Reads `list` from the report procedure `procedure` (closed, its filter
 *  cleared, opened on the answer); a refusal is shown and leaves the list
 *  closed. The caller shows the please-wait panel. */
void readReport(TMainDM& dm, MessageSeam& messages, ClientDataSet& list, const QString& procedure,
                const QVariantList& arguments);
/// The rows of a list ticked ("Selected"), only those whose Succeed is
/// `status` unless it is empty; none while the list is closed.
QList<int> tickedRows(const ClientDataSet& list, const QString& status = QString());
/// The bank's fee per debit (OtherTotal) from the list.
Decimal bankFee(TMainDM& dm, const QString& bank);

/** The unpaid rows of the bank's customers of the session's company, by
 *  customer: each customer's `RecNo`s ascending, joined with ";" (as
 *  TMainDM::GetUnpaidReadingRecNos gives one customer's). `table` is
 *  "RE_Data" (the water rows) or "CH_WSTotail" (the sanitation rows).
 *  Throws what the read throws. */
QHash<QString, QString> unpaidRowsOfBank(TMainDM& dm, const char* table, const QString& bank);

/// The bank's layout rows ("BK_FormatOut" or "BK_FormatIn") for the session's company.
QList<bank::LayoutRow> loadLayout(TMainDM& dm, const QString& table, const QString& bank);
/// The bank's answer codes for the session's company.
QList<bank::AnswerCode> loadCodes(TMainDM& dm, const QString& bank);

/// One row of a dataset as the file engine reads a collection row.
bank::QueryRow queryRow(const ClientDataSet& ds, int row);

/// Whether a Boolean system parameter (SY_Params) is set.
bool sysParamOn(TMainDM& dm, const char* name);
/// An integer system parameter.
int sysParamInt(TMainDM& dm, const char* name);

/// The cells of a workbook's first sheet (Office Open XML), as texts by
/// row and column (both from 1); throws std::runtime_error when the file is
/// no workbook.
QMap<int, QMap<int, QString>> readWorkbook(const QString& path);

/// "True" / "False", the Boolean texts the runs send.
inline QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace bankrun
} // namespace aq
