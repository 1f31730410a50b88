#pragma once
// TSY_IniDataDlgFrm ("数据结转", 1011): moves finished rows into the history
// tables for the ticked companies, reading book by reading book, kind by kind
// (readings, charges, bills, bank runs, sanitation rows), one server call per
// row, after the operator typed the own password again. Only rows the server
// will take are listed (settled, of a closed period); each move is logged
// after it succeeded, a failure as an error entry. Cancel stops before the
// next company, book or row.

#include "MainFrm/Common/DlgComFrm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TSY_IniDataDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_IniDataDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QCheckBox* cbWater = nullptr;      ///< "用水数据"
    QCheckBox* cbCharges = nullptr;    ///< "收费数据"
    QCheckBox* cbBills = nullptr;      ///< "票据信息"
    QCheckBox* cbBank = nullptr;       ///< "银行代扣历史"
    QCheckBox* cbSanitation = nullptr; ///< "环卫费数据"
    DBGrid* dxDBGrid1 = nullptr;       ///< the companies
    ClientDataSet* cdsCompany = nullptr;
    QCheckBox* cbAll = nullptr; ///< "全选"
    QMenu* PopupMenu1 = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lblBook = nullptr;
    QProgressBar* pbBook = nullptr;
    QLabel* lblRow = nullptr;
    QProgressBar* pbRow = nullptr;

    void okClicked();
    void cancelClicked();
    /// Ticks every company (the box's state) or inverts every tick.
    void tickAll(bool on);
    void invertTicks();
    void tickCompany(const QString& code, bool on);

    bool running() const { return m_running; }
    bool finished() const { return m_finished; }
    /// Rows moved by the last run.
    int Moved = 0;
    /// Lets the window draw and answers the cancel button between rows (tests
    /// replace it to cancel at a chosen point).
    std::function<void()> pump;

public slots:
    void reject() override;

private:
    struct Kind;
    void run();
    bool cancelled();
    void moveBook(const Kind& kind, const QString& company, const QString& shortName, const QString& book,
                  const QString& bookName, int bookNo, int bookCount);

    TMainDM& m_dm;
    MessageSeam& m_msg;
    bool m_running = false;
    bool m_finished = false;
    bool m_cancel = false;
};

} // namespace aq
