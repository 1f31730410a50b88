#pragma once
// The field crews' list dialogs over the meter removal, change and
// re-installation orders: the three printable task lists
// (TCM_ChangeDetailDlgFrm 2017006, TCM_RemoveDetailDlgFrm 2015006,
// TCM_ReSetupDetailDlgFrm 2016006), the batch audit of the unaudited orders
// (TCM_AuditDetailDlgFrm, 2020) and the write-back of what the crews noted
// (TCM_WriteDetailDlgFrm, 2019). Each has a criteria row (start and end
// date, both the business date at first, a kind or state choice, "查询");
// nothing is listed before the query. Rows are keyed by kind and number:
// the three order tables number their orders independently.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <QHash>
#include <QList>
#include <utility>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QDateEdit;
class QLabel;

namespace aq {

/// The common criteria row and printing of the five dialogs.
class TCM_FieldWorkDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TCM_FieldWorkDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QDateEdit* dxDateEdit1 = nullptr; ///< start
    QDateEdit* dxDateEdit2 = nullptr; ///< end
    QComboBox* cbChoice = nullptr;    ///< kind or state
    QPushButton* btnQuery = nullptr;
    QLabel* lblNotice = nullptr;      ///< "not built yet"

    /// The choice's position (0 the first item, -1 a text not in the list).
    int choice() const;
    /// Closes the list and opens it again with the criteria.
    virtual void query() = 0;

protected:
    void setChoices(const QString& label, const QStringList& items);
    QString startText() const;
    QString endText() const;
    /// Shows the packet, or the notice when the function is not built.
    void showRows(const CallResult& r);
    /// Shows what `procedure` lists for the dates, the choice (0 for a text
    /// not in the list) and the session's company.
    void showListOf(const QString& procedure);
};

/// A task list of one kind: every column of its orders, by state. The
/// three lists differ only in their kind's descriptor.
class TCM_TaskListDlgFrm : public TCM_FieldWorkDlgFrm {
    Q_OBJECT
public:
    struct Kind {
        int position;           ///< CM_GetTaskList's kind: 1 removal, 2 change, 3 re-installation
        const char* name;       ///< object name (its print templates' key)
        const char* title;
        const char* prompt;     ///< the criteria row's hint
        const char* stateLabel; ///< the choice's label; the states 全部, not done, done
        const char* states[3];
        QList<std::pair<const char*, const char16_t*>> columns; ///< field, caption
    };
    TCM_TaskListDlgFrm(TMainDM& dm, MessageSeam& messages, const Kind& kind, QWidget* parent = nullptr);
    void query() override;

private:
    int m_kind;
};

class TCM_ChangeDetailDlgFrm : public TCM_TaskListDlgFrm {
    Q_OBJECT
public:
    TCM_ChangeDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TCM_RemoveDetailDlgFrm : public TCM_TaskListDlgFrm {
    Q_OBJECT
public:
    TCM_RemoveDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

class TCM_ReSetupDetailDlgFrm : public TCM_TaskListDlgFrm {
    Q_OBJECT
public:
    TCM_ReSetupDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

/// The batch audit: each ticked order goes to its kind's audit procedure
/// after that kind's audit right (2015004, 2017004, 2016004) is checked; a
/// refused row is told and passed over; each audit is logged.
class TCM_AuditDetailDlgFrm : public TCM_FieldWorkDlgFrm {
    Q_OBJECT
public:
    TCM_AuditDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QAction* actAuditRun = nullptr; ///< "审核"
    void query() override;
    void actAuditExecute();
    /// The audit right of a kind ("拆表", "换表", "复装"); 0 for another text.
    static int auditRight(const QString& type);
};

/// The write-back: a cell entered sends its row (spCM_SetWriteDetail) and
/// moves on; a refusal is told and the row stays as typed.
class TCM_WriteDetailDlgFrm : public TCM_FieldWorkDlgFrm {
    Q_OBJECT
public:
    TCM_WriteDetailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QPushButton* btnNext = nullptr; ///< "下一笔"
    QGroupBox* pnlEdit = nullptr;   ///< "回录底度：" the current row's values
    /// The panel's boxes by field name; 底度(+) (aThisTon) is the one Tab reaches.
    QHash<QString, QLineEdit*> editBoxes;
    void query() override;
    /// Sends the current row; answers whether the server took it.
    bool sendCurrent();
    /// A grid cell was entered: sends the row, and on success moves to the next one.
    void cellEdited();
    /// "下一笔".
    void ActSaveNextExecute();
    /// "确认": sends every row, then closes with OK.
    void confirm();

private:
    void loadPanel();
    void storePanel();
    /// Sends the current row and, when the server took it, moves to the next.
    bool sendAndMoveOn();
    bool m_sending = false;
    bool m_queued = false;
    bool m_changed = false;
};

} // namespace aq
