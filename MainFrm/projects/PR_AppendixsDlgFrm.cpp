/*
 * Edits one attachment of a project: its type, id, name, description and the file content itself.
 * FormShow receives the project number through FirstFieldValue and loads the type list, loadFile
 * puts a chosen file into the record, and SaveData sends the record to PR_SaveAppendix. The
 * dataset only holds the input until then; after a successful call its local changes are thrown
 * away instead of being posted.
 */
#include "MainFrm/projects/PR_AppendixsDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace aq {

TPR_AppendixsDlgFrm::TPR_AppendixsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_AppendixsDlgFrm"));
    setWindowTitle(QStringLiteral("附件管理"));
    setProperty("Tag", 6003);
    setStatement(QStringLiteral("PR.appendix"));
    auto* form = new QFormLayout(content);
    // Creates, names and binds one text row; the member is set through the reference, so it is
    // valid as soon as the call returns.
    const auto edit = [this, form](QLineEdit*& e, const char* name, const QString& label, const char* field) {
        e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        bindField(e, QString::fromLatin1(field), label);
    };
    edit(edtAppendixID, "edtAppendixID", QStringLiteral("附件编号"), "AppendixID");
    edit(edtAppendixName, "edtAppendixName", QStringLiteral("附件名称"), "AppendixName");
    // Left unbound here, because its entries come from the server; FormShow fills and binds it.
    cbAppendixType = new QComboBox(content);
    cbAppendixType->setObjectName(QStringLiteral("cbAppendixType"));
    form->addRow(QStringLiteral("附件类型"), cbAppendixType);
    auto* fileRow = new QWidget(content);
    auto* row = new QHBoxLayout(fileRow);
    row->setContentsMargins(0, 0, 0, 0);
    edtFileName = new QLineEdit(fileRow);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    // The name is set by loadFile together with the content, so the two cannot be changed apart
    // from each other by typing.
    edtFileName->setReadOnly(true);
    SpeedButton1 = new QToolButton(fileRow);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    row->addWidget(edtFileName, 1);
    row->addWidget(SpeedButton1);
    form->addRow(QStringLiteral("文件名"), fileRow);
    bindField(edtFileName, QStringLiteral("AppendixFileName"), QStringLiteral("文件名"));
    edit(edtAppendixDesc, "edtAppendixDesc", QStringLiteral("说明"), "AppendixDesc");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
}

// Loads the type list, binds its box and only then lets the base class show the record, so the box
// already has its entries when the record is displayed.
void TPR_AppendixsDlgFrm::FormShow() {
    // The caller hands over the project number in FirstFieldValue. It has to be saved here, before
    // the next line replaces it.
    m_projectNo = FirstFieldValue.toString().trimmed();
    FirstFieldValue = QStringLiteral("0");
    ClientDataSet types;
    types.setConnection(&m_dm.connection());
    types.setStatement(QStringLiteral("PR.appendTypes"));
    types.open();
    fillCodeBox(cbAppendixType, types, QStringLiteral("RecNo"), QStringLiteral("TypeName"));
    bindField(cbAppendixType, QStringLiteral("AppendixType"), QStringLiteral("附件类型"));
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    // These fields are marked once the dataset is open, and CheckRequired in SaveData relies on
    // the marks. The labels are Chinese text and need the UTF-8 conversion, while the field names
    // are plain ASCII.
    const std::pair<const char*, const char*> required[] = {
        {"ProjectNo", "工程编号"}, {"AppendixType", "附件类型"}, {"AppendixID", "附件编号"}};
    for (const auto& [field, label] : required) {
        FDataSet->setFieldRequired(QString::fromLatin1(field), true);
        FDataSet->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
    }
    if (mode() == EditModeKind::Add)
        FDataSetNewRecord();
}

// Ties the new record to the project and clears the type selection, so the user has to choose the
// required type instead of keeping the first or previous one.
void TPR_AppendixsDlgFrm::FDataSetNewRecord() {
    FDataSet->fieldByName(QStringLiteral("ProjectNo")).setValue(m_projectNo);
    cbAppendixType->setCurrentIndex(-1);
    loadControls();
    edtAppendixID->setFocus();
}

void TPR_AppendixsDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    if (mode() == EditModeKind::Add && isVisible() && FDataSet->state() == ClientDataSet::State::Insert) {
        FDataSetNewRecord();
        if (edtAppendixID->isEnabled())
            edtAppendixID->setFocus();
    }
}

// Stores and checks the inputs, then sends the whole attachment, file content included, in one
// call. On failure the local record is left as it is, so nothing typed or loaded is lost.
bool TPR_AppendixsDlgFrm::SaveData() {
    if (!checkStorable())
        return false;
    try {
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!CheckRequired())
        return false;
    const auto value = [this](const char* f) {
        return FDataSet->fieldByName(QString::fromLatin1(f)).value();
    };
    const Field blob = FDataSet->fieldByName(QStringLiteral("Appendix"));
    // A new attachment has no row yet and is sent with 0; otherwise RecNo names the row to change.
    const qint64 recNo = mode() == EditModeKind::Add ? 0 : value("RecNo").toLongLong();
    try {
        m_dm.connection().callProcedure(QStringLiteral("PR_SaveAppendix"),
                                        {recNo, value("ProjectNo"), value("AppendixName"),
                                         value("AppendixType"), value("AppendixFileName"),
                                         blob.isNull() ? QVariant() : blob.value(), value("AppendixDesc"),
                                         value("AppendixID")});
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
        return false;
    }
    // What was typed is on the server now.
    if (FDataSet->state() != ClientDataSet::State::Browse)
        FDataSet->cancel();
    // Drops changes that were already logged as well, so the dataset keeps nothing pending that
    // the procedure has already saved.
    FDataSet->cancelUpdates();
    return true;
}

// Reads the complete file into memory and fills the record from it. A file that cannot be opened
// is reported before any field is touched.
bool TPR_AppendixsDlgFrm::loadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowHintError(m_msg, QStringLiteral("不能读取文件:") + path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Saves what the user has typed so far, such as the id or description, since the reload at the
    // end would otherwise overwrite it with older field values.
    storeControls();
    const QFileInfo info(path);
    FDataSet->fieldByName(QStringLiteral("Appendix")).setValue(bytes);
    // Only the last extension is removed for the display name: plan.v2.doc gives the name plan.v2
    // and the file name plan.v2.doc. A name entered earlier is replaced.
    FDataSet->fieldByName(QStringLiteral("AppendixName")).setValue(info.completeBaseName());
    FDataSet->fieldByName(QStringLiteral("AppendixFileName")).setValue(info.fileName());
    loadControls();
    return true;
}

// The button can be clicked in a viewed record too, so the state is checked before the file dialog
// opens.
void TPR_AppendixsDlgFrm::SpeedButton1Click() {
    if (!FDataSet->isActive() || FDataSet->isReadOnly() ||
        (FDataSet->state() != ClientDataSet::State::Edit &&
         FDataSet->state() != ClientDataSet::State::Insert))
        return;
    // The filter text is a list of label and pattern pairs separated by bars; qtFilter supplies it
    // in the form passed to the file dialog.
    const FileDialogSettings files{
        QStringLiteral(".Doc"),
        QStringLiteral(
            "(*.Doc)Word文件|*.doc|(*.xls)Excel文件|*.xls|(*.jpg;*.jpge;*.bmp;*.gif;*.png;*.tiff)图片文件|"
            "*.jpg;*.jpge;*.bmp;*.gif;*.png;*.tiff|(*.*)所有文件|*.*"),
        QString()};
    const QString path = m_msg.getOpenFileName(QStringLiteral("选择附件"), QString(), files.qtFilter());
    // An empty path means no file was chosen, and the record keeps its present content.
    if (!path.isEmpty())
        loadFile(path);
}

} // namespace aq
