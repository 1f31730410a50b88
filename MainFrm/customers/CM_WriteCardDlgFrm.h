#pragma once
// TCM_WriteCardDlgFrm: writes the customer numbers of the customers its
// opener ticked onto magnetic cards, one card after the other, and resets
// the reader or reads a card back. The reader is the one the settings
// ([HCE300]) name, read again each time the dialog is shown; the default
// family's device is opened when the dialog is shown and closed when it is
// destroyed. After each card written the customer's CardNo is recorded.
//
// Openers (the customer picker, the customer enquiry window) call
// WriteCustomerCards with their ticked rows.

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace aq {

class TMainDM;
class MessageSeam;

namespace devices {
class CardReader;
}

/// A customer whose number is to be written.
struct CardCustomer {
    QString CustID;
    QString FullName;
};

/// The function code of "写卡" in both openers.
inline constexpr int kWriteCardFunction = 2009001;

/// The status line for a device code; none for a code the table does not know.
std::optional<QString> cardStateText(int code);
/// What goes on a card for a customer number: the number without trailing
/// blanks, as single-byte text. None when it is empty or holds a character a
/// card cannot carry (only printable ASCII is written).
std::optional<QByteArray> cardData(const QString& custId);

class TCM_WriteCardDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    /// customers: the opener's ticked rows in their order; the first is shown.
    TCM_WriteCardDlgFrm(TMainDM& dm, QList<CardCustomer> customers, QWidget* parent = nullptr);
    ~TCM_WriteCardDlgFrm() override;

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr; ///< "用户名称："
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;     ///< "当前卡号：" (the number being written)
    QLabel* Label3 = nullptr;       ///< the status line
    QPushButton* BitBtn3 = nullptr; ///< "复位"
    QPushButton* BitBtn4 = nullptr; ///< "读卡"
    // BitBtn1 (inherited) is "写卡"; BitBtn2 (inherited) "取消" closes.

    int CardResult = 0; ///< the code of the last device call

    /// Reads the card settings, loads the reader and opens its device.
    void FormShow();
    /// Closes the default family's device.
    void FormDestroy();
    /// "写卡": every customer, from the first, until a card fails.
    void BitBtn1Click();
    /// "复位".
    void BitBtn3Click();
    /// "读卡".
    void BitBtn4Click();
    /// Shows a device code's status line (unknown codes leave it as it is).
    void ShowCardState(int code);

    bool isWriting() const { return m_writing; }

signals:
    /// A write run begins and ends: the opener disables its list meanwhile.
    void writeRunStarted();
    void writeRunFinished();
    /// The run moved to the customer at this index of the opener's list.
    void currentCustomerChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showCustomer(int index);
    /// False (with the loader's message shown) when no reader is loaded.
    bool readerReady();

    TMainDM& m_dm;
    MessageSeam& m_msg;
    QList<CardCustomer> m_customers;
    std::unique_ptr<devices::CardReader> m_reader;
    QString m_loadError;
    bool m_writing = false;
};

/**
 * The openers' "写卡": checks the right 2009001, refuses an empty list with
 * "数据集为空，请选择要写卡的用户。", else shows the card dialog for the ticked
 * customers (in their order) owned by `owner` and frees it.
 * @param[in] listControls the opener's list, disabled during a write run
 *            (may be null).
 * @param[in] onCurrent called with the index of the customer being written,
 *            so the opener can follow with its current row (may be empty).
 */
void WriteCustomerCards(TMainDM& dm, const QList<CardCustomer>& ticked, QWidget* owner,
                        QWidget* listControls = nullptr, const std::function<void(int)>& onCurrent = {});

} // namespace aq
