#pragma once
// TPR_AppendixsDlgFrm (附件管理): one attachment of a project: its number,
// name, type, note and the file chosen from disk, stored in the database.
// Opened with the project number as first-field value. Saved through the
// server procedure PR_SaveAppendix, which checks the project's company.

#include "MainFrm/Common/EditComDlg.h"

class QComboBox;
class QLineEdit;
class QToolButton;

namespace aq {

class TPR_AppendixsDlgFrm : public TEditComDlg {
public:
    TPR_AppendixsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtAppendixID = nullptr;
    QLineEdit* edtAppendixName = nullptr;
    QComboBox* cbAppendixType = nullptr;
    QLineEdit* edtFileName = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLineEdit* edtAppendixDesc = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    /// Saves through PR_SaveAppendix (the server checks the project's company).
    bool SaveData() override;
    void FDataSetNewRecord();
    /// Chooses the file: its bytes, its name without and with extension.
    void SpeedButton1Click();
    /// Takes a file into the record (what choosing does once a name is known).
    bool loadFile(const QString& path);

private:
    QString m_projectNo;
};

} // namespace aq
