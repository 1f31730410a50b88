#pragma once
// TPR_01DlgFrm (用户申报, 6003): the application of a connection project,
// which is the project's row, with its attachments. A new application takes
// its number from PR_GetRequistedNo and the defaults of the lookup lists.
// Attachments are added, changed and deleted only for a saved application
// (opened for modifying), so a cancelled new application leaves none.

#include "MainFrm/Common/EditComDlg.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace aq {

class AppendixPanel;
class DBGrid;

class TPR_01DlgFrm : public TEditComDlg {
public:
    TPR_01DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtProjectsNo = nullptr;
    QDateEdit* edtCreateDate = nullptr;
    QLineEdit* edtCreateUser = nullptr;
    QComboBox* cbProjectType = nullptr;
    QComboBox* cbCustType = nullptr;
    QLineEdit* edtCustName = nullptr;
    QLineEdit* edtCustAddr = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLineEdit* edtMobileNo = nullptr;
    QLineEdit* edtConnecter = nullptr;
    QLineEdit* dxDBEdit16 = nullptr; ///< installation address
    QComboBox* cbWRCode = nullptr;
    QLineEdit* edtNumber = nullptr;
    QLineEdit* edtDayTon = nullptr;
    QComboBox* cbMeterCaliber = nullptr;
    QComboBox* cbSubArea = nullptr;
    QComboBox* cbTollType = nullptr;
    QComboBox* cbBankCode = nullptr;
    QLineEdit* edtBankAccount = nullptr;
    QLineEdit* edtVATNo = nullptr;
    QLineEdit* edtCustDesc = nullptr;
    DBGrid* gridAppendix = nullptr;

    QAction* actNewA = nullptr;  ///< 增加附件 6003002
    QAction* ActView = nullptr;  ///< 查看附件 6003001
    QAction* ActEditA = nullptr; ///< 修改附件 6003003
    QAction* actDelA = nullptr;  ///< 删除附件 6003004

    void FormCreate();
    void FormShow() override;
    void actPostExecute() override;
    /// Saves through PR_SaveProject, which refuses a submitted application.
    bool SaveData() override;
    void FDataSetNewRecord();
    void dxDBEdit16Enter();
    void actNewExecute();
    void ActViewExecute();
    void ActEditAExecute();
    void actDelAExecute();
    /// Reads the attachments of the project number.
    void openAppendixes(const QString& projectsNo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editing() const;
    QString projectsNo() const;
    bool m_created = false;
    AppendixPanel* m_files = nullptr;
    QComboBox* m_firstOf[6] = {};
};

} // namespace aq
