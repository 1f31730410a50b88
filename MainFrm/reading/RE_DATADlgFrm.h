#pragma once
// TRE_DATADlgFrm ("抄表数据"): the reading of one meter for one period, row
// after row when several rows are handed over. Every reading field left
// recomputes the quantities, split and amounts by the shared reading rules;
// the split can be edited by hand; 保存 checks the row in a fixed order,
// stores a changed row through RE_DatasRecord and logs what changed, then
// moves to the next row. The 初始化 box prepares and loads the row of any
// other meter of the current period; 历史水量 opens the meter's history.

#include "MainFrm/Common/EditComDlg.h"
#include "platform/money/Reading.h"

#include <QDateTime>
#include <QHash>
#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace aq {

class TRE_DATADlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TRE_DATADlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// How the history button opens the meter's water-use history
    /// (registerReadingWindows registers TCM_HistoryDlgFrm; without an
    /// opener the button says the history is not available).
    using HistoryOpener =
        std::function<void(QWidget* parent, TMainDM& dm, MessageSeam& messages, const QString& meter)>;
    static void setHistoryOpener(HistoryOpener opener);

    // The customer block.
    QLineEdit *edCustID = nullptr, *edFullName = nullptr, *edPhone = nullptr, *edAddress = nullptr,
              *edMeterNo = nullptr;
    QComboBox* cbRecorder = nullptr;
    QDateTimeEdit *deLastDate = nullptr, *deThisDate = nullptr;
    QComboBox *cbState = nullptr, *cbSources = nullptr;
    QLineEdit *edLastTon = nullptr, *edThisTon = nullptr, *edMinusLastTon = nullptr,
              *edMinusThisTon = nullptr, *edAddTon = nullptr, *edDesc = nullptr, *edDerateTon = nullptr,
              *edForfeitTon = nullptr, *edAvgTon = nullptr, *edRecordTon = nullptr, *edCountTon = nullptr,
              *edWRTotail = nullptr, *edPRTotail = nullptr;
    // The fee block: parts 0 基本类型, 1 分成二, 2 分成三.
    std::array<QLineEdit*, 3> wrKind{}, wrRatio{}, wrPrice{}, wrTon{}, wrAmount{};
    std::array<QLineEdit*, 3> prKind{}, prRatio{}, prPrice{}, prTon{}, prAmount{};
    QLabel* lblNovelMsg = nullptr;
    QLabel* lblRecorded = nullptr;
    QLabel* lblPosition = nullptr;
    // The 初始化 box.
    QLineEdit* edIniMeter = nullptr;
    QDateEdit* deIniDate = nullptr;
    QLineEdit* edIniPeriod = nullptr;
    QPushButton* btnInit = nullptr;
    QPushButton* btnHistory = nullptr;
    QPushButton* btnSave = nullptr;

    void FormShow() override;
    /// 保存: the checks, the store of a changed row, the next row.
    void actPostExecute() override;
    /// What leaving a field runs (the focus leaving it calls this).
    void fieldLeft(QWidget* field);
    /// The date boxes changed by the operator.
    void thisDateChanged();
    void lastDateChanged();
    void initialise();
    void showHistory();

    int currentRow() const { return m_current; }
    int rowCount() const { return int(m_rows.size()); }
    void moveToRow(int row);
    /// The current row's rule fields as the dialog holds them.
    const reading::Row& currentRule() const;
    const reading::Params& params() const { return m_params; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        qint64 recNo = 0;
        int version = 0, yearMonth = 0, recorded = 0;
        int storedRecorded = 0; ///< Recorded as the server holds it
        QString loadedSources;
        QString meterNo, custId, fullName, phone, address, compCode, recorder, sources;
        QDateTime lastDate, thisDate;
        reading::Row row;
        // As loaded (or as last stored): what the change text compares.
        reading::Row loaded;
        QDateTime loadedLastDate, loadedThisDate;
    };
    Entry& cur() { return m_rows[m_current]; }
    bool editing() const;
    void readParams();
    void loadLists();
    /// The supply sources of one company into the source box (the choice kept).
    void loadSources(const QString& company);
    void pickIniMeter();
    QString m_sourcesCompany;
    void readRows();
    void showRow();
    void showFigures();
    void takeTexts();
    void calcQuantities();
    void splitEdited(bool water, bool share, int part);
    bool refuse(const QString& text, QWidget* focus);
    bool ask(const QString& text, QWidget* focusOnNo);
    QString changeText(const Entry& e) const;
    bool periodOpen(bool initialising);
    void updateStatus();
    void applyEditability();

    /// A kind box's text: the kind's name and price (the code when unknown).
    QString kindText(const QString& code, bool water) const;

    reading::Params m_params;
    int m_wPriceScale = 2, m_pPriceScale = 2;
    QHash<QString, std::pair<QString, Decimal>> m_wrKinds, m_prKinds; ///< code: name and price
    QList<Entry> m_rows;
    int m_current = 0;
    bool m_inLeave = false;
};

} // namespace aq
