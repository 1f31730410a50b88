#pragma once
// TRe_UpDlgFrm ("抄表机数据上传"): a reader's round back from the handheld.
// Page 0 chooses the source: the handheld (page 1 fetches the filled task
// file through the maker's link library) or a task file on disk. Page 2
// shows the file's rows with their states, page 3 stores them with one call
// of RE_DatasUpload: every reading through the server's reading rules and
// every reported meter state, all of the file or, when a row is refused
// (a foreign or stale file, an issued row, a closed period), none.

#include "MainFrm/Common/WizardFrm.h"
#include "MainFrm/reading/HandheldLink.h"
#include "MainFrm/reading/HandheldTaskFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace aq {

class DBGrid;

class TRe_UpDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TRe_UpDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TRe_UpDlgFrm() override;

    // Page 0.
    QRadioButton *rbHandheld = nullptr, *rbFile = nullptr;
    QGroupBox* gbFile = nullptr; ///< 抄表数据(*.DBF)文件:
    QLineEdit* edFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    // Page 1.
    QComboBox *cbMaker = nullptr, *cbPort = nullptr, *cbRate = nullptr;
    QLineEdit *edSavePath = nullptr, *edFileName = nullptr;
    QPushButton* btnFolder = nullptr;
    QProgressBar* pbLink = nullptr;
    // Page 2.
    ClientDataSet* cdsData = nullptr;
    DBGrid* gdData = nullptr;
    // Page 3.
    QLabel *lbSave = nullptr, *lbSave2 = nullptr;
    QProgressBar* pbSave = nullptr;

    void next();
    void prior();
    void actCancelExecute() override;
    void browseFile();
    void browseFolder();

    bool transferring() const { return m_link.running(); }
    handheld::HandheldLink& link() { return m_link; }
    const QList<handheld::Reading>& rows() const { return m_rows; }
    bool saved() const { return m_saved; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setTexts(const char* header, const char* title, const char* description);
    void setButtons(bool enabled);
    void toPreview();
    bool openFile(const QString& path, QString* error);
    void fetched(bool ok, const QString& libraryText);
    void save();

    QList<handheld::Reading> m_rows;
    bool m_fromFile = false, m_saved = false, m_saving = false;
    handheld::HandheldLink m_link;
};

} // namespace aq
