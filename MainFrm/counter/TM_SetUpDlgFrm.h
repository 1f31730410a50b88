#pragma once
// TTM_SetUpDlgFrm ("参数设置"): the cashier's local settings in three pages,
// the customer display (page 0), the card reader and writer (page 1) and
// the window and bill numbers (page 2: the operator's own ranges in the
// settings file, the company's VAT range in the database). The opener picks
// the page; any index other than 0 or 1 shows the numbers page (the cashier
// windows pass 10). OK checks the numbers first and stores nothing when a
// check fails; the company's VAT range is written to the database before
// anything goes to the settings file, and only when it was changed.

#include "MainFrm/Common/DlgComFrm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QStackedWidget;

namespace aq {

class MessageSeam;
class TMainDM;

/// The rules of the numbers page, free of widgets.
namespace setup {

struct Range {
    int first = 0, last = 0, current = 0;
};

/// The count a box shows while typing: last - current + 1, or 0 when the
/// last or the current number is 0 (the VAT box has no zero rule: `zeroRule`
/// false).
int shownLeft(const Range& r, bool zeroRule = true);

/// The ranges in the order OK checks them.
enum Kind { WaterInvoice, WaterReceipt, Administrative, PublicUtility, Vat, Other, KindCount };

/// The first failing range's message, empty when all pass: last < first,
/// then current outside first..last, kind by kind in the order water
/// invoices, water receipts, administrative, public utility, other; the VAT
/// range is checked last, like the others (an unset range, all 0, passes).
QString check(const Range (&ranges)[KindCount]);

/// The page a main-window action's preset names ("RzPageControl1=<page>");
/// the numbers page (2) without one.
int pageOfPreset(const QString& preset);

} // namespace setup

class TTM_SetUpDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    /// `page`: 0 display, 1 card, anything else the numbers page.
    TTM_SetUpDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr, int page = 2);

    /// Loads all three pages (the display, card and operator sections, the
    /// company's VAT range).
    void loadAll();
    /// OK: checks, writes the VAT range, saves the settings file; true when
    /// the dialog may close.
    bool save();

    QListWidget* NavBar = nullptr;          ///< "本地参数": 顾客显示屏, 磁卡读写器, 收费窗口
    QStackedWidget* RzPageControl1 = nullptr;

    // page 0: the customer display
    QCheckBox* cbScrHave = nullptr;
    QComboBox* cbScrType = nullptr;
    QCheckBox* cbScrIsPos = nullptr;
    QSpinBox* seScrLines = nullptr;
    QSpinBox* seScrCols = nullptr;
    QComboBox* cbScrPort = nullptr;
    QComboBox* cbScrBaud = nullptr;
    QComboBox* cbScrDataBits = nullptr;
    QComboBox* cbScrStopBits = nullptr;
    QComboBox* cbScrParity = nullptr;
    QComboBox* cbScrFlow = nullptr;

    // page 1: the card reader and writer
    QCheckBox* cbCardHave = nullptr;
    QComboBox* cbCardPort = nullptr;
    QComboBox* cbCardType = nullptr;
    QComboBox* cbCardTrack = nullptr;
    QCheckBox* cbCardShowDlg = nullptr;

    // page 2: window and bill numbers
    QCheckBox* cbSpecialWindow = nullptr;
    QComboBox* cbBillType = nullptr;
    QGroupBox* gbNumbers = nullptr; ///< "票据号码设置:", enabled with TM_InvMng
    QLineEdit* edFirst[setup::KindCount] = {};
    QLineEdit* edLast[setup::KindCount] = {};
    QLineEdit* edCurrent[setup::KindCount] = {};
    QLineEdit* edLeft[setup::KindCount] = {};
    QLineEdit* edWRInvCode = nullptr;
    QLineEdit* edPRInvCode = nullptr;

    setup::Range rangeOf(setup::Kind kind) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDisplayPage(QWidget* page);
    void buildCardPage(QWidget* page);
    void buildNumbersPage(QWidget* page);
    void setRange(setup::Kind kind, const setup::Range& r, int left);
    void trackChosen(int index);
    bool invMng() const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    setup::Range m_loaded[setup::KindCount];
    bool m_firstChanged[setup::KindCount] = {};
    bool m_loading = false;
};

} // namespace aq
