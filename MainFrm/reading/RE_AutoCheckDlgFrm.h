#pragma once
// TRE_AutoCheckDlgFrm: one server operation over the suitable rows of the
// ticked area books for one period, by BatchMode: 0 数据检查 (RE_DatasCheck),
// 2 签发数据 (RE_DatasAudit 1, optionally clearing the books' unread rows
// with RE_DatasClear), 5 还原用水数据 (RE_DatasMove 1 of charged history
// rows), 6 总分表水量计算 (RE_MasterCalc per master customer of the book).
// Modes 0, 2 and 5 send a book's rows in pages (SY_RunPage), each row with
// its log entry; mode 6 calls a master at a time. A cancel sends the rows
// already gathered and ends the walk; the dialog runs once. In mode 6 a master that is issued,
// refused by the server or has nothing to apportion is passed over and
// named at the end; the walk goes on with the next.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/MainDM.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

class TRE_AutoCheckDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TRE_AutoCheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The operation (0, 2, 5, 6); sets caption, title and the clearing box.
    void setBatchMode(int mode);
    int batchMode() const { return m_mode; }
    /// Loads the readers and the company's books (first show does it too).
    void loadLists();
    /// 确认: runs the walk over the ticked books (or closes once finished).
    void confirm();
    /// 取消: asks to stop a running walk, else closes.
    void cancel();
    /// Ticks or unticks every listed book; `invert` flips them.
    void tickAll(bool value, bool invert = false);
    /// Limits the books to the chosen reader's.
    void readerChanged();

    QLineEdit* dxEdit1 = nullptr; ///< 所属年月
    QComboBox* cbReader = nullptr;
    QCheckBox* cbAll = nullptr;
    QCheckBox* cbClear = nullptr; ///< 清除未抄表数据 (mode 2)
    DBGrid* dxDBGrid1 = nullptr;
    ClientDataSet* cdsAreaBook = nullptr;
    QLabel* lblBook = nullptr;
    QLabel* lblRow = nullptr;
    QProgressBar* pbBook = nullptr;
    QProgressBar* pbRow = nullptr;
    QMenu* PopupMenu1 = nullptr;

    bool running() const { return m_running; }
    bool finished() const { return m_finished; }
    bool stopped() const { return m_stop; }
    /// Mode 6: the masters the last run did not apportion, each with why.
    const QStringList& notApportioned() const { return m_notApportioned; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// The rows of one book for the mode; false ends the walk.
    bool walkBook(const QString& book, const QString& bookName, int period);
    bool processRow(const QVariantList& row, int period);
    /// The function code a mode's rows are paged and logged under; 0: a call a row.
    int pageCode() const;
    PageRow pageRow(const QVariantList& row) const;
    void pump();

    TMainDM& m_dm;
    MessageSeam& m_msg;
    ClientDataSet* m_readers = nullptr;
    int m_mode = 0;
    bool m_running = false, m_finished = false, m_stop = false, m_loaded = false;
    QStringList m_notApportioned;
};

} // namespace aq
