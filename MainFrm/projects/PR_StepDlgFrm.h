#pragma once
// The record dialogs of steps 2, 3, 6 and 7 (approval, survey, construction
// dispatch, acceptance), one pattern: a new record takes its number from
// the step's server function, the project is picked with the project
// picker (the box's "...", a double click or F4) or typed by its number and
// looked up (Enter or leaving the box), and copied into the record; the
// project's attachments are listed (and added in steps 3, 6 and 7), the
// approval shows the application read only; the survey's 用水性质 is one of
// the company's water-use kinds; the staff of steps 6 and 7 come from the
// operator picker, and the base dialog saves the record.

#include "MainFrm/Common/EditComDlg.h"

#include <QMap>
#include <QVariantMap>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace aq {

class AppendixPanel;

class TPR_StepDlgFrm : public TEditComDlg {
public:
    /// `step`: 2, 3, 6 or 7.
    TPR_StepDlgFrm(TMainDM& dm, MessageSeam& messages, int step, QWidget* parent = nullptr);

    QPushButton* btnProject = nullptr; ///< the project number box's button
    QPushButton* btnStaff = nullptr;   ///< 我方人员 / 验收人员 (steps 6 and 7)
    QLineEdit* edProject = nullptr;    ///< 工程编号
    /// The project's attachments.
    AppendixPanel* attachments = nullptr;
    /// Step 2: the application, read only (its boxes by field name).
    QGroupBox* application = nullptr;
    QMap<QString, QLineEdit*> applicationBoxes;
    /// The controls by field name.
    QMap<QString, QWidget*> controls;

    int step() const { return m_step; }
    void FormShow() override;
    void actPostExecute() override;
    void FDataSetNewRecord();
    /// Picks the project (only while the record is edited or inserted).
    void dxDBButtonEdit1ButtonClick();
    /// Copies a picked project into the record.
    void copyProject(const QVariantMap& project);
    /// Picks the staff (steps 6 and 7) and stores their codes and names.
    void SpeedButton2Click();
    /// The project number typed (Enter, leaving the box): looked up and
    /// copied; an unknown number is refused (false) and the box keeps the focus.
    bool projectTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editing() const;
    QString recordProject() const;
    /// The project of a number among the session's companies.
    std::optional<QVariantMap> projectByNumber(const QString& number);
    /// The project's attachments and (step 2) the application shown.
    void showProject(const QVariantMap& project);
    QString m_refused;   ///< the number refused last (told once)
    QString m_confirmed; ///< the record's project as picked, looked up or read
    void set(const QString& field, const QVariant& value);
    int m_step;
};

class TPR_02DlgFrm : public TPR_StepDlgFrm {
public:
    TPR_02DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_StepDlgFrm(dm, messages, 2, parent) {}
};
class TPR_03DlgFrm : public TPR_StepDlgFrm {
public:
    TPR_03DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_StepDlgFrm(dm, messages, 3, parent) {}
};
class TPR_06DlgFrm : public TPR_StepDlgFrm {
public:
    TPR_06DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_StepDlgFrm(dm, messages, 6, parent) {}
};
class TPR_07DlgFrm : public TPR_StepDlgFrm {
public:
    TPR_07DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr)
        : TPR_StepDlgFrm(dm, messages, 7, parent) {}
};

/// Gives the step lists 2, 3, 6 and 7 their record dialogs.
void registerStepDialogs();

} // namespace aq
