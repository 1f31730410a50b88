#pragma once
// TRe_DwonDlgFrm ("初始化抄表任务"): a reader's round onto the handheld.
// Page 0 creates the reading rows of the ticked books through RE_IniDatas
// for the period chosen among the company's open ones (the current period
// first: a book of last month is still initialised once a later period is
// started); a second run skips the meters that have one. In full mode
// page 1 shows the tasks RE_DatasDwon lists, page 2 writes them into the
// task file (a copy of the maker's template) and page 3 sends it, after the
// handheld program when asked, through the maker's link library. Transfers
// run off the window's thread with progress, a time limit and Cancel; the
// wizard does not close under a running initialisation or transfer.

#include "MainFrm/Common/WizardFrm.h"
#include "MainFrm/reading/HandheldLink.h"
#include "MainFrm/reading/HandheldTaskFile.h"

#include <QDateTime>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace aq {

class DBGrid;

class TRe_DwonDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TRe_DwonDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TRe_DwonDlgFrm() override;

    /// Full download (task list, file and sending) or initialisation only.
    bool FullDownload = false;
    QString TaskFileName;

    // Page 0.
    QComboBox* cbRecorder = nullptr;
    QDateEdit* deReadDate = nullptr;
    QComboBox* cbPeriod = nullptr; ///< the company's open periods and the current one
    QTableWidget* tbBooks = nullptr; ///< 选择, 区册, 区册名称
    QCheckBox* cbAll = nullptr;      ///< "全选"
    QCheckBox* CheckBox1 = nullptr;  ///< "直接跳到下一步"
    QProgressBar* pbInit = nullptr;
    QLabel* lbInit = nullptr;
    // Page 1.
    ClientDataSet* cdsDetail = nullptr;
    DBGrid* gdDetail = nullptr;
    // Page 2.
    QLineEdit *edTemplate = nullptr, *edProgram = nullptr, *edSavePath = nullptr, *edFileName = nullptr;
    QProgressBar* pbFile = nullptr;
    QLabel* lbFile = nullptr;
    // Page 3.
    QComboBox *cbMaker = nullptr, *cbPort = nullptr, *cbRate = nullptr;
    QCheckBox* ckProgram = nullptr; ///< "初始化抄表程序"
    QProgressBar* pbSend = nullptr;
    QLabel* lbSend = nullptr;

    void FormShow() override;
    void actCancelExecute() override;
    void next();
    void prior();
    /// Ctrl+Y: the reader's unread rows of the period.
    void query();
    void readerChanged();
    /// Ticks all listed books (true) or inverts the ticks (false).
    void tickAll(bool all);

    bool initialising() const { return m_running; }
    /// The period the rows are made for (the one chosen).
    int period() const;
    bool transferring() const { return m_link.running(); }
    handheld::HandheldLink& link() { return m_link; }
    QString readerCode() const;
    QStringList tickedBooks() const;
    /// The whole task file path of the last build.
    QString taskFilePath() const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool busy() const { return m_running || m_inLoop || m_link.running(); }
    void setTexts(const char* header, const char* title, const char* description);
    void setButtons(bool enabled);
    void next0();
    void next1();
    void next2();
    void next3();
    bool periodChecks();
    void initialise();
    void collectTasks();
    void sendNext();
    void transferDone(bool ok, const QString& libraryText);
    void loadBooks();

    ClientDataSet* m_readers = nullptr;
    ClientDataSet* m_range = nullptr;
    QList<handheld::Task> m_tasks;
    bool m_inLoop = false, m_running = false, m_cancelAsked = false, m_finished = false, m_sent = false;
    QString m_manifest;
    struct Pending {
        handheld::HandheldLink::Transfer transfer;
        bool program = false;
    };
    QList<Pending> m_queue;
    bool m_sendingProgram = false;
    handheld::HandheldLink m_link;
};

} // namespace aq
