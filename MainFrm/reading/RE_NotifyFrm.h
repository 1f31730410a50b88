#pragma once
// TRE_NotifyFrm ("缴费通知单", 3018): the payment notices of a period for a
// reader (one of the reader's books when chosen) or one customer
// (RE_SetNotifyDetail), printed with the window's templates. Neither a
// reader nor a customer: "  请选择抄表员或用户编号!  ". A double click in the
// customer box opens the customer picker and queries its customer.

#include "MainFrm/reading/ReaderRowsFrm.h"

#include <functional>

class QCheckBox;
class QLineEdit;

namespace aq {

class TCustQueryDlgFrm;

class TRE_NotifyFrm : public TReaderRowsFrm {
    Q_OBJECT
public:
    TRE_NotifyFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    /// Lists the notices of the chosen period, reader, book or customer.
    void query();
    /// The customer picker (double click in the customer box).
    void pickCustomer();

    QLineEdit* edCustID = nullptr;
    QCheckBox* cbZeros = nullptr; ///< "显示零值"
    QPushButton* btnQuery = nullptr;
    /// Runs the customer picker (tests answer it); default: shown modally.
    std::function<int(TCustQueryDlgFrm&)> runPicker;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace aq
