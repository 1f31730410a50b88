#pragma once
// TBankRunWizardFrm: what the bank run's two wizards share, the collection
// (TBK_OutDiskWizardFrm) and the return (TBK_InDiskWizardFrm). Both choose
// a run on page 0 (the bank over the operator's bank list, the book date
// and the account type), read their rows from a report procedure into
// cdsList (what 打印 prints), move between pages by a header (and hint)
// per page, show their progress in lblStatus and ProgressBar1, and keep
// their buttons, grid and cursor busy while they work, restored whatever
// happens. The heir places the list and the progress on its pages and runs
// the steps.

#include "MainFrm/Common/WizardFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"

#include <QElapsedTimer>
#include <QList>
#include <functional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QProgressBar;

namespace aq {

class DBGrid;

class TBankRunWizardFrm : public TWizardFrm {
    Q_OBJECT
public:
    QComboBox* cmbBank = nullptr;
    QDateEdit* dxDateEdit1 = nullptr;             ///< 作帐日期
    bankrun::RadioGroup* RzRadioGroup1 = nullptr; ///< 帐户类型
    ClientDataSet* cdsList = nullptr;
    DBGrid* dxDBGrid1 = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    /// The book dates take the login date, the bank box the operator's
    /// banks, the side picture the heir's.
    void FormCreate() override;
    void actPriorStepExecute();
    /// The page shown.
    int page() const;

protected:
    /** @param picture the side picture's resource name
     *  @param headers the header of each page
     *  @param hints   the status of each page (null: the status stays) */
    TBankRunWizardFrm(TMainDM& dm, MessageSeam& messages, const char* picture, QList<const char*> headers,
                      QList<const char*> hints, QWidget* parent);

    /// A date box named `name`, yyyy-MM-dd with a calendar.
    static QDateEdit* dateBox(QWidget* parent, const char* name);
    /// Page 0's form: the heir adds its own choices below the run's.
    QFormLayout* choices() const { return m_choices; }
    /// Shows `page` with its header and hint.
    void showPage(int page);
    /// The status text and the progress in percent; pending events are
    /// handled (at most every kEventsEveryMs, so a long loop stays current
    /// without a repaint a row).
    void setStatus(const QString& text, int percent);
    static constexpr int kEventsEveryMs = 40;
    static int percentOf(int done, int count);

    QString bank() const;
    /** Refuses the choice: `text`, the focus to the bank box; false. */
    bool refuseChoice(const QString& text);
    /// The bank chosen, else refused ("请选择银行代码!").
    bool requireBank();
    /// Runs `work`; a failure is shown with its text and answers false.
    bool shown(const std::function<void()>& work);
    /// Reads cdsList (read-only) from the procedure; a refusal is shown.
    bool openList(const QString& procedure, const QVariantList& arguments);

    /// The wizard at work: the buttons and the grid disabled, the hourglass
    /// shown, all restored when it ends, whatever happens.
    class Busy {
    public:
        explicit Busy(TBankRunWizardFrm& wizard);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        TBankRunWizardFrm& m_wizard;
    };

    /// Rows sent a page at a time (TMainDM::runPage, up to
    /// TMainDM::kPageRows a call): a page's rows run in one transaction,
    /// each on its own, so a row the server refuses is rolled back alone,
    /// its refusal shown and logged, and the others go on. A page refused as
    /// a whole is shown and the next page follows.
    class Pages {
    public:
        Pages(TBankRunWizardFrm& wizard, int functionCode) : m_wizard(wizard), m_functionCode(functionCode) {}
        /// Adds a row; a full page is sent.
        void add(PageRow row);
        /// Sends the rows waiting.
        void send();

    private:
        TBankRunWizardFrm& m_wizard;
        int m_functionCode;
        QList<PageRow> m_rows;
    };

    bool m_busy = false;

private:
    QElapsedTimer m_sinceEvents; ///< since setStatus last handled pending events
    QString m_picture;
    QList<const char*> m_headers, m_hints;
    QFormLayout* m_choices = nullptr;
};

} // namespace aq
