#pragma once
// TRE_DATAMngFrm ("数据管理", 3023): a period's reading rows of an area or
// book (tree), a reader (second tree) or a customer or meter number
// (RE_DatasQuery), the four filters, a read-only detail pane (readings and
// charges), and the workflow: check and approval, issue and return, delete,
// estimate of unread rows, clearing of unread rows, move of charged rows to
// history and back (through TRE_AutoCheckDlgFrm in mode 5), history. Every
// step is a server procedure that checks again what the window checks; the
// window's checks give the refusals their texts in order.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/reading/ReadingMngLogic.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QGroupBox;

namespace aq {

class TRE_DATAMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_DATAMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void SetActionsEnabled(bool Value) override;
    void cdsDetailAfterScroll() override;
    void dxDBGrid1DblClick() override;

    /// Runs the query: 0 tree node (AreaBookCode), 1 reader, 2 number.
    void query(int kind, const QString& company, const QString& key);
    /// Enter in the search box.
    void searchEntered();
    /// A filter choice: 0 抄表, 1 审核, 2 签发, 3 收费, with its index.
    void applyFilter(int which, int index);
    static QString filterText(int which, int index);

    // Single-row actions.
    void approveOne();   ///< 审核
    void issueOne();     ///< 签发
    void returnOne();    ///< 退回
    void deleteOne();    ///< 删除
    // Walks over the ticked rows.
    void approveAll();   ///< 全部通过
    void checkAll();     ///< 自动检查
    void withdrawAll();  ///< 全部弃审
    void issueAll();     ///< 签发所有
    void returnAll();    ///< 退回所有
    void estimateAll();  ///< 自动估算
    void clearAll();     ///< 清除未抄表数据
    void moveAll();      ///< 转存数据
    void restore();      ///< 还原数据
    void readRows();     ///< 抄表
    void history();      ///< 历史
    void pickCustomer(); ///< F3 or a double click in the search box

    QSpinBox* seYear = nullptr;
    QSpinBox* seMonth = nullptr;
    QLineEdit* edSearch = nullptr;
    QComboBox* cbRecorded = nullptr;
    QComboBox* cbNovel = nullptr;
    QComboBox* cbAudited = nullptr;
    QComboBox* cbCharged = nullptr;
    QTabWidget* pane = nullptr;
    QPushButton* btnHeader = nullptr;
    QWidget* itemHeader = nullptr;
    QList<QGroupBox*> extraPanels; ///< the ten extra charge items
    QGroupBox* sanitationPanel = nullptr;

    QAction* ActOK = nullptr;
    QAction* ActOKAll = nullptr;
    QAction* ActAutoCheck = nullptr;
    QAction* ActNOKAll = nullptr;
    QAction* actAuditAll = nullptr;
    QAction* actNAuditAll = nullptr;
    QAction* ActAutoNew = nullptr;
    QAction* ActClearAll = nullptr;
    QAction* ActDatasMove = nullptr;
    QAction* ActDatasback = nullptr;
    QAction* ActHistory = nullptr;

    int queryKind() const { return m_kind; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actAuditExecute() override;
    void actNAuditExecute() override;
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;

private:
    struct WalkRow {
        qint64 recNo = 0;
        QString meter;
        int recorded = 0, novel = 0, audited = 0, charged = 0;
        bool banked = false, isChange = false;
        int yearMonth = 0;
    };
    struct Walk {
        QString filter = QStringLiteral("Selected =1");
        QString empty, title, rowText;
        std::function<bool(const WalkRow&)> test;
        std::function<bool(const WalkRow&)> run; ///< true: done (log it)
        /// The row's server call (TMainDM::...Call): the rows then go in
        /// pages, each with its log entry in the same transaction.
        std::function<QVariant(const WalkRow&)> call;
        std::function<QString(const WalkRow&)> log;
        int logCode = 0;
        bool onlyPassing = false; ///< progress and text only for rows that pass
        bool skipErrors = false;  ///< an error skips the row (else ends the walk)
    };
    void walk(const Walk& w);
    bool currentRow(WalkRow& row, const QString& emptyText);
    WalkRow rowAt(int row) const;
    void refresh();
    void updatePane();
    int period() const;

    int m_kind = 0;
    QString m_company, m_key;
    QHash<QString, QLineEdit*> m_paneFields;
};

} // namespace aq
