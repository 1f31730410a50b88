#pragma once
// The counter's detail lists, each a TDlgQueryFrm over one read procedure
// called with (first date, last date, cashier, customer number), all bound:
//
//   TTM_WRDetailDlgFrm     "查询水费缴费明细情况..."   TM_WRDetails
//   TTM_WSDetailDlgFrm     "查询环卫费缴费明细情况..." TM_WSDetails
//   TTM_WRInvDetailDlgFrm  "未结账水费发票明细"        TM_WRInvDetails
//   TTM_PRInvDetailDlgFrm  "未结账行政发票明细"        TM_PRInvDetails
//   TTM_VATInvDetailDlgFrm "增值税发票管理"            TM_VATInvDetails
//
// An opener presets the dates and cashier and runs the query:
//
//   TTM_WRInvDetailDlgFrm d(dm, msg, this);
//   d.preset(login - 1, login, operatorCode);
//   d.actQueryExecute();
//   msg.execDialog(d);
//
// A branch company's operator lists its own charges and bills (the cashier
// box is set to the operator and, except in the VAT list, locked; the
// server applies the same rule). The VAT list's "补票号" records the numbers
// of hand-written VAT invoices through TTM_VATEditInvNoDlgFrm.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace aq {

class TTM_DetailListDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TTM_DetailListDlgFrm(TMainDM& dm, MessageSeam& messages, const QString& procedure, bool cashierLockedInBranch,
                         QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr;  ///< "收费日期从"
    QDateEdit* dxDateEdit2 = nullptr;  ///< "到"
    QComboBox* dxLookupEdit2 = nullptr; ///< "收费员"
    QLineEdit* edCustID = nullptr;     ///< "用户编号"
    QAction* ActQuery = nullptr;       ///< "查询"

    void preset(const QDate& first, const QDate& last, const QString& cashier);
    /// Reopens the list; false when the server refused (shown).
    bool Query();
    /// The openers' query (the find dialog is not offered here).
    void actQueryExecute() override { Query(); }
    /// The cashier sent: the chosen one while the box is enabled, else the operator.
    QString cashier() const;
    int queries() const { return m_queries; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void pickCustomer();
    /// Columns in bands: (band caption, [(field, caption)...]) each.
    void setBands(const QList<std::pair<QString, QList<std::pair<QString, QString>>>>& bands);

private:
    QString m_procedure;
    bool m_querying = false;
    int m_queries = 0;
};

class TTM_WRDetailDlgFrm : public TTM_DetailListDlgFrm {
    Q_OBJECT
public:
    TTM_WRDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    /// Number formats from SY_Params; the sewage band only with pToll, the
    /// extra-charge bands only with aToll1-10, titled aName1-10.
    void FormShow() override;
};

class TTM_WSDetailDlgFrm : public TTM_DetailListDlgFrm {
    Q_OBJECT
public:
    TTM_WSDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TTM_WRInvDetailDlgFrm : public TTM_DetailListDlgFrm {
    Q_OBJECT
public:
    TTM_WRInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TTM_PRInvDetailDlgFrm : public TTM_DetailListDlgFrm {
    Q_OBJECT
public:
    TTM_PRInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TTM_VATInvDetailDlgFrm : public TTM_DetailListDlgFrm {
    Q_OBJECT
public:
    TTM_VATInvDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* ActEditNo = nullptr; ///< "补票号"
    /// Numbers the ticked rows; the number dialog goes through the message seam.
    void ActEditNoExecute();
    /// Rows recorded by the last run.
    int recorded() const { return m_recorded; }

private:
    int m_recorded = 0;
};

/// "补发票号": the VAT number and how several rows take it.
class TTM_VATEditInvNoDlgFrm : public QDialog {
    Q_OBJECT
public:
    TTM_VATEditInvNoDlgFrm(MessageSeam& messages, int current, QWidget* parent = nullptr);

    QLineEdit* edInvNo = nullptr;          ///< "增值税发票编号："
    QRadioButton* rbSame = nullptr;        ///< "多张发票相同票号"
    QRadioButton* rbStart = nullptr;       ///< "多张发票的起始票号" (preset)
    int number() const;
    bool sameNumber() const;
    void BitBtn1Click();

private:
    MessageSeam& m_msg;
};

/// "阶梯水费明细": the counter's current month row, shown read only (the
/// counter opens it modally over its month grid's row):
///
///   TTM_WRLevelsDlgFrm d(monthRow, this);   // field name -> value of the row
///   msg.execDialog(d);
class TTM_WRLevelsDlgFrm : public QDialog {
    Q_OBJECT
public:
    explicit TTM_WRLevelsDlgFrm(const QVariantMap& row, QWidget* parent = nullptr);
    /// The text shown for a field of the row ("" when the row lacks it).
    QString shown(const QString& field) const;

private:
    QVariantMap m_row;
};

/// The counter's "收费统计" menu: opens the view named by its menu entry with
/// the presets of the counter ("查看结账汇总表" after right 5010002: the
/// summary of login date - 30 .. login date of the operator; "水费收费明细",
/// "环卫收费明细", "水费发票明细", "行政票据明细": login date - 1 .. login
/// date, the operator, queried; "增值税票明细" the same after right 5017).
/// Answers true when a view was shown (the counter then refreshes its
/// bill-number block after "增值税票明细"); false for an entry it does not
/// know or a right refused.
bool openCounterView(TMainDM& dm, MessageSeam& messages, QWidget* parent, const QString& entry);

} // namespace aq
