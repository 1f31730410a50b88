#pragma once
// TRE_Monitor_DATADlgFrm ("流量数据"): one flow reading of a monitored meter.
// Typing a meter takes its customer, totals, kinds and prices (a meter of
// another company than the session's is refused); the quantity, amounts and
// verify code follow the flow rule (platform/money/Flow.h) as the operator
// types. 确认 checks the time ("hh:mm", hours 0-23, minutes 0-59) and the note
// a supplementary quantity needs, then stores the reading through the
// server's RE_MonitorDataSave, which checks and computes everything again and
// refuses an audited, booked or not-last reading. With "保存并新增" ticked the
// dialog starts the next reading with the remembered date, source and meter.
// Modes: "A" add, "M" change (meter fixed), "Q" view only.

#include "MainFrm/Common/DlgComFrm.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QLabel;

namespace aq {

class MessageSeam;
class TMainDM;

class TRE_Monitor_DATADlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_Monitor_DATADlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString EditMode = QStringLiteral("A");
    int RecNo = 0;              ///< the reading shown in modes "M" and "Q"
    int SaveCount = 1;          ///< 1 at creation, + 1 per stored reading
    QDate RememberedDate;       ///< the server date at creation, then the last date saved
    QString RememberedSource;   ///< the first source, then the last source saved
    QString RememberedMeter;    ///< the opener's selected meter

    QLineEdit* edMeterNo = nullptr;
    QLabel* lbCustomer = nullptr;
    QDateEdit* deThisDate = nullptr;
    QLineEdit* edThisTime = nullptr;
    QComboBox* cbRecorder = nullptr;
    QLineEdit* edLastTon = nullptr;
    QLineEdit* edThisTon = nullptr;
    QLineEdit* edMinusLastTon = nullptr;
    QLineEdit* edMinusThisTon = nullptr;
    QLineEdit* edAddTon = nullptr;
    QLabel* lbMultiple = nullptr;
    QComboBox* cbWRCode = nullptr;
    QComboBox* cbPRCode = nullptr;
    QComboBox* cbSource = nullptr;
    QLabel* lbWRPrice = nullptr;
    QLabel* lbPRPrice = nullptr;
    QLabel* lbRecordTon = nullptr;
    QLabel* lbWRTotail = nullptr;
    QLabel* lbPRTotail = nullptr;
    QLabel* lbVerifyCode = nullptr;
    QLineEdit* edMrDesc = nullptr;
    QCheckBox* CheckBox1 = nullptr; ///< "保存并新增"

    /// Opens the dialog in its mode: a new reading, or RecNo's reading.
    void FormShow();
    /// Enter in the meter box: looks the meter up and fills the reading.
    bool MeterEntered();
    /// Recomputes quantity, amounts and verify code from the boxes.
    void Recalc();
    void actPostExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void newReading();
    void loadLists();
    void refuse(const QString& text, QWidget* focus);
    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_shown = false;
};

} // namespace aq
