#pragma once
// TAD_AdvancesFrm ("余额清单查询", 5310): the advance customers of the session's
// companies with their balances (V_AD_Advance). TAD_DetailDlgFrm
// ("预付款欠费清单", 5312): advance customers of one book of one reader whose
// unpaid rows up to a month exceed their balance (AD_SumTotail; reader and
// book bound).

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/Common/QueryFrm.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace aq {

class TAD_AdvancesFrm : public TQueryFrm {
    Q_OBJECT
public:
    TAD_AdvancesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TAD_DetailDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TAD_DetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QSpinBox* spYear = nullptr;
    QSpinBox* spMonth = nullptr;
    /// 抄表员: the readers of the login's cache file (code and name).
    QComboBox* cbReader = nullptr;
    /// 区册: the books of the reader chosen (the login's reading ranges).
    QComboBox* cbBook = nullptr;
    void actQueryExecute() override;
    /// Limits the books to the reader's.
    void readerChanged();

private:
    ClientDataSet* m_ranges = nullptr;
};

} // namespace aq
