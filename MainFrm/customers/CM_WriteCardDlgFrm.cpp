/*
 * Writes customer numbers to magnetic cards, one customer after another, and records each written
 * card through the data module. WriteCustomerCards checks the right and the selection, then opens
 * the dialog; each show loads a reader from the settings, and the three device buttons share it.
 * For each customer a run checks the number, writes the card and then records it, stopping at the
 * first of these that fails. CardResult keeps the last device code, and signals tell the opener
 * when a run starts, moves on and ends.
 */
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/Gbk.h"
#include "platform/devices/CardReader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

namespace aq {

using devices::CardReader;
using devices::CardSettings;
namespace card = devices::card;

// Both timeout codes share one text. A code outside the table gives no text, and ShowCardState
// then leaves the old status line standing.
std::optional<QString> cardStateText(int code) {
    switch (code) {
    case card::kOk:
        return QStringLiteral("状态：读卡成功!");
    case card::kFailed:
        return QStringLiteral("状态：操作错误!");
    case card::kNotOpen:
        return QStringLiteral("状态：设备未打开!");
    case card::kAlreadyOpen:
        return QStringLiteral("状态：设备已经打开!");
    case card::kOffline:
        return QStringLiteral("状态：磁卡读写机未联机!");
    case card::kBadArgument:
        return QStringLiteral("状态：错误的调用参数!");
    case card::kTimeout:
    case card::kTimeoutLong:
        return QStringLiteral("状态：操作已经超时!");
    case card::kCancelled:
        return QStringLiteral("状态：用户按下ESC键中断操作!");
    case card::kEmptyBuffer:
        return QStringLiteral("状态：空的输入缓冲区!");
    case card::kBusy:
        return QStringLiteral("状态：当前设备正忙!");
    default:
        return std::nullopt;
    }
}

// Drops trailing white space, then takes one byte per character. "A12" followed by two blanks
// gives the three bytes A12, and "A 12" keeps its inner blank because 0x20 is in range; an inner
// tab, a Chinese character or a number of blanks only gives none.
std::optional<QByteArray> cardData(const QString& custId) {
    qsizetype end = custId.size();
    while (end > 0 && custId.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = custId.at(i).unicode();
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
        out.append(char(c));
    }
    return out;
}

namespace {

// Trims the end only, as cardData does, so leading blanks stay part of the number.
QString trimmedRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace

TCM_WriteCardDlgFrm::TCM_WriteCardDlgFrm(TMainDM& dm, QList<CardCustomer> customers, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(dm.messages()), m_customers(std::move(customers)) {
    setObjectName(QStringLiteral("CM_WriteCardDlgFrm"));
    setWindowTitle(QStringLiteral("用户写卡"));
    Label11->setText(QStringLiteral("批量写卡，在听到“滴”的一声后，开始......"));
    FormCreate();

    auto* grid = new QGridLayout(content);
    Label1 = new QLabel(QStringLiteral("用户名称："), content);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(content);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Label2 = new QLabel(QStringLiteral("当前卡号："), content);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(content);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Label3 = new QLabel(QStringLiteral("状态："), content);
    Label3->setObjectName(QStringLiteral("Label3"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label3, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);

    // The inherited OK button writes; the cancel button closes.
    BitBtn1->setText(QStringLiteral("写卡"));
    // If accept stayed connected, a click on the write button would also close the dialog.
    disconnect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &TCM_WriteCardDlgFrm::BitBtn1Click);
    BitBtn3 = new QPushButton(QStringLiteral("复位"), Panel100);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setAutoDefault(false);
    BitBtn4 = new QPushButton(QStringLiteral("读卡"), Panel100);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setAutoDefault(false);
    // The cast is unchecked: it relies on the base dialog giving Panel100 a horizontal box layout.
    auto* buttons = static_cast<QHBoxLayout*>(Panel100->layout());
    buttons->insertWidget(buttons->indexOf(BitBtn2), BitBtn3);
    // The position of BitBtn2 is looked up again because the first insert moved it, so the order
    // becomes reset, read, cancel.
    buttons->insertWidget(buttons->indexOf(BitBtn2), BitBtn4);
    connect(BitBtn3, &QPushButton::clicked, this, &TCM_WriteCardDlgFrm::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TCM_WriteCardDlgFrm::BitBtn4Click);

    resize(420, 260);
    if (!m_customers.isEmpty())
        showCustomer(0);
}

TCM_WriteCardDlgFrm::~TCM_WriteCardDlgFrm() {
    FormDestroy();
}

void TCM_WriteCardDlgFrm::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    // The window system's own shows (a restore from minimized) are not ours.
    if (!event->spontaneous())
        FormShow();
}

void TCM_WriteCardDlgFrm::FormShow() {
    AppSettings(m_dm.vars()).LoadHCE300Set();
    const CommonVar& v = m_dm.vars();
    const CardSettings settings{v.CardType, v.CardPort, v.CardTrack};
    // The dialog may be shown more than once. A device held by the previous reader is closed
    // before a new reader is loaded, since the settings may now name another one.
    if (m_reader) {
        if (m_reader->holdsDevice())
            m_reader->close();
        m_reader.reset();
    }
    // When no reader comes back, m_loadError holds the text shown below, and readerReady shows it
    // again whenever a button needs the reader.
    m_reader = devices::loadCardReader(settings, devices::cardLibraryPath(settings.family(), v.AppPath),
                                       &m_loadError);
    // "GHE-714" cannot reset its device.
    BitBtn3->setEnabled(m_reader ? m_reader->canReset() : settings.family() == devices::CardFamily::Hce300);
    if (!m_reader) {
        ShowCardState(card::kNotOpen);
        ShowHintError(m_msg, m_loadError);
        return;
    }
    // Only a reader that holds its device is opened here, and the same test decides about close,
    // so the two calls stay paired.
    if (!m_reader->holdsDevice())
        return;
    CardResult = m_reader->open();
    if (CardResult == card::kOk)
        Label3->setText(QStringLiteral("状态：打开设备成功！"));
    else
        ShowCardState(CardResult);
}

// Resetting the pointer makes a second call harmless, so this may run before the destructor calls
// it again.
void TCM_WriteCardDlgFrm::FormDestroy() {
    if (m_reader && m_reader->holdsDevice())
        m_reader->close();
    m_reader.reset();
}

void TCM_WriteCardDlgFrm::ShowCardState(int code) {
    if (const auto text = cardStateText(code))
        Label3->setText(*text);
}

bool TCM_WriteCardDlgFrm::readerReady() {
    if (m_reader)
        return true;
    // The dereference needs the kNotOpen entry in cardStateText; removing that case would break
    // this fallback.
    ShowHintError(m_msg, m_loadError.isEmpty() ? *cardStateText(card::kNotOpen) : m_loadError);
    return false;
}

void TCM_WriteCardDlgFrm::showCustomer(int index) {
    const CardCustomer& c = m_customers.at(index);
    Edit1->setText(c.FullName);
    Edit2->setText(trimmedRight(c.CustID));
    emit currentCustomerChanged(index);
}

void TCM_WriteCardDlgFrm::BitBtn1Click() {
    // A repeated call leaves before any signal is sent, so each writeRunStarted is matched by one
    // writeRunFinished.
    if (m_writing)
        return;
    m_writing = true;
    // The reset button may already be disabled because the reader cannot reset, so its state is
    // remembered and put back instead of simply enabling it.
    const bool resetAllowed = BitBtn3->isEnabled();
    BitBtn1->setEnabled(false);
    BitBtn3->setEnabled(false);
    emit writeRunStarted();
    // Runs on every way out below, including the early returns, so the opener's list is never left
    // disabled after a failed card.
    const auto done = qScopeGuard([&] {
        BitBtn1->setEnabled(true);
        BitBtn3->setEnabled(resetAllowed);
        m_writing = false;
        emit writeRunFinished();
    });
    if (!readerReady())
        return;
    const QString track = QString::number(m_dm.vars().CardTrack);
    for (int i = 0; i < m_customers.size(); ++i) {
        showCustomer(i);
        // Read back from the box showCustomer just filled, so the number shown, written and
        // recorded is the same trimmed text.
        const QString custId = Edit2->text();
        const std::optional<QByteArray> bytes = cardData(custId);
        if (!bytes) {
            ShowHint(m_msg, QStringLiteral(
                                "用户编号“%1”不能写入磁卡（只能写入英文字母、数字和符号），写卡到此停止。")
                                .arg(custId));
            return;
        }
        // An earlier card does not stop the run; the operator is only told that this one is a
        // replacement.
        if (m_dm.GetCardNo(custId))
            ShowHint(m_msg, QStringLiteral("此用户之前已发卡，本次写卡是补卡。"));
        // The write comes before SetCardNo, so a failed write leaves the customer's recorded card
        // number untouched.
        CardResult = m_reader->write(*bytes);
        if (CardResult != card::kOk) {
            ShowCardState(CardResult);
            ShowHint(m_msg, QStringLiteral("写卡失败。") + track);
            return;
        }
        Label3->setText(QStringLiteral("状态：写卡成功!"));
        ShowHint(m_msg, QStringLiteral("写卡成功。") + track);
        // A card in the customer's hand that the files do not know would be
        // refused at the counter: stop here so the operator sees which one.
        if (!m_dm.SetCardNo(custId)) {
            ShowHint(
                m_msg,
                QStringLiteral("用户“%1”的卡已写好，但卡号未能记入用户档案，写卡到此停止。").arg(custId));
            return;
        }
    }
}

void TCM_WriteCardDlgFrm::BitBtn3Click() {
    // A missing reader is reported by readerReady, whereas a reader that cannot reset ends the
    // call silently.
    if (!readerReady() || !m_reader->canReset())
        return;
    CardResult = m_reader->reset();
    if (CardResult == card::kOk)
        Label3->setText(QStringLiteral("状态：复位设备成功！"));
    else
        ShowCardState(CardResult);
}

void TCM_WriteCardDlgFrm::BitBtn4Click() {
    if (!readerReady())
        return;
    QByteArray bytes;
    CardResult = m_reader->read(&bytes);
    if (CardResult != card::kOk) {
        ShowCardState(CardResult);
        return;
    }
    Label3->setText(QStringLiteral("状态：读卡成功！") + QString::number(m_dm.vars().CardTrack));
    // The bytes are decoded as GBK, which also covers the plain ASCII that cardData produces.
    ShowHint(m_msg, gbkDecode(bytes));
}

void WriteCustomerCards(TMainDM& dm, const QList<CardCustomer>& ticked, QWidget* owner, QWidget* listControls,
                        const std::function<void(int)>& onCurrent) {
    if (!CheckPower(dm, kWriteCardFunction))
        return;
    if (ticked.isEmpty()) {
        ShowHint(dm.messages(), QStringLiteral("数据集为空，请选择要写卡的用户。"));
        return;
    }
    ShowDlg(dm.messages(), [&]() -> QDialog* {
        auto* d = new TCM_WriteCardDlgFrm(dm, ticked, owner);
        // The list is the context object of both connections, so they end by themselves if it is
        // destroyed before the dialog.
        if (listControls) {
            QObject::connect(d, &TCM_WriteCardDlgFrm::writeRunStarted, listControls,
                             [listControls] { listControls->setEnabled(false); });
            QObject::connect(d, &TCM_WriteCardDlgFrm::writeRunFinished, listControls,
                             [listControls] { listControls->setEnabled(true); });
        }
        // The constructor has already shown the first customer before this connection exists, so
        // onCurrent is first called when a write run starts, with index 0.
        if (onCurrent)
            QObject::connect(d, &TCM_WriteCardDlgFrm::currentCustomerChanged, d, onCurrent);
        return d;
    });
}

} // namespace aq
