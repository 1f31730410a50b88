/*
 * Takes handheld readings to the server in a wizard of four steps: choice of source, transfer from
 * the handheld, preview, and saving. next() and prior() move between the steps, and a DBF file
 * chosen in step 0 skips the transfer. Both ways meet in openFile, which fills m_rows and the
 * preview grid; save() sends m_rows, not the grid's dataset. The transfer ends in fetched()
 * through a signal of m_link. While m_link runs or m_saving is set, going back and closing are
 * refused, and m_saved turns the last button from saving into closing.
 */
#include "MainFrm/reading/RE_UpDlgFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace aq {

// Declared here by hand, so the signature must stay equal to that of the definition or the program
// does not link.
void fillHandheldBoxes(QComboBox* maker, QComboBox* port, QComboBox* rate); // RE_DwonDlgFrm.cpp

namespace {

QString upText(const char* s) {
    return QString::fromUtf8(s);
}

QString upWithSlash(QString folder) {
    folder.replace(u'\\', u'/');
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The preview's columns: field, caption.
const std::pair<const char*, const char*> kPreview[] = {
    {"flag", "已抄"},         {"StateName", "抄表状态"}, {"recordedon", "抄表日期"}, {"meterid", "水表编号"},
    {"custcode", "用户编号"}, {"custname", "用户名称"},  {"custaddr", "用户地址"},   {"custtel", "电话"},
    {"custkind", "用水类型"}, {"metercalib", "口径"},    {"states", "状态代码"},     {"lastqty", "上期示值"},
    {"currqty", "本期示值"},  {"addqty", "追补水量"},    {"waterprice", "水价"},     {"pollprice", "污水价"},
    {"qty", "水量"},
};

} // namespace

TRe_UpDlgFrm::TRe_UpDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(upText("Re_UpDlgFrm"));
    setWindowTitle(upText("抄表机数据上传"));
    setProperty("Tag", 3011002);

    auto* p0 = new QVBoxLayout(Step0);
    rbHandheld = new QRadioButton(upText("从抄表机上传数据"), Step0);
    rbHandheld->setObjectName(upText("rbHandheld"));
    rbHandheld->setChecked(true);
    rbFile = new QRadioButton(upText("从文件导入（*.DBF）"), Step0);
    rbFile->setObjectName(upText("rbFile"));
    gbFile = new QGroupBox(upText("抄表数据(*.DBF)文件:"), Step0);
    gbFile->setObjectName(upText("gbFile"));
    auto* fileRow = new QHBoxLayout(gbFile);
    edFile = new QLineEdit(gbFile);
    edFile->setObjectName(upText("edFile"));
    btnBrowse = new QPushButton(upText("..."), gbFile);
    btnBrowse->setObjectName(upText("btnBrowse"));
    fileRow->addWidget(edFile, 1);
    fileRow->addWidget(btnBrowse);
    // toggled fires only on a change, so the starting state, with the handheld chosen, has to be
    // set by hand.
    gbFile->setEnabled(false);
    p0->addWidget(rbHandheld);
    p0->addWidget(rbFile);
    p0->addWidget(gbFile);
    p0->addStretch(1);
    connect(rbFile, &QRadioButton::toggled, gbFile, &QWidget::setEnabled);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { browseFile(); });

    auto* p1 = new QFormLayout(Step1);
    cbMaker = new QComboBox(Step1);
    cbMaker->setObjectName(upText("cbMaker"));
    cbPort = new QComboBox(Step1);
    cbPort->setObjectName(upText("cbPort"));
    cbRate = new QComboBox(Step1);
    cbRate->setObjectName(upText("cbRate"));
    fillHandheldBoxes(cbMaker, cbPort, cbRate);
    edSavePath = new QLineEdit(Step1);
    edSavePath->setObjectName(upText("edSavePath"));
    btnFolder = new QPushButton(upText("..."), Step1);
    btnFolder->setObjectName(upText("btnFolder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edSavePath, 1);
    folderRow->addWidget(btnFolder);
    edFileName = new QLineEdit(Step1);
    edFileName->setObjectName(upText("edFileName"));
    edFileName->setReadOnly(true);
    pbLink = new QProgressBar(Step1);
    pbLink->setObjectName(upText("pbLink"));
    p1->addRow(upText("抄表机类型"), cbMaker);
    p1->addRow(upText("端口"), cbPort);
    p1->addRow(upText("波特率"), cbRate);
    p1->addRow(upText("数据保存路径"), folderRow);
    p1->addRow(upText("数据文件名称"), edFileName);
    p1->addRow(pbLink);
    connect(btnFolder, &QPushButton::clicked, this, [this] { browseFolder(); });

    auto* p2 = new QVBoxLayout(Step2);
    cdsData = new ClientDataSet(this);
    cdsData->setObjectName(upText("cdsData"));
    dsDetail = cdsData;
    gdData = new DBGrid(Step2);
    gdData->setObjectName(upText("gdData"));
    gdData->setDataSet(cdsData);
    p2->addWidget(gdData);

    auto* p3 = new QVBoxLayout(Step3);
    lbSave = new QLabel(Step3);
    lbSave->setObjectName(upText("lbSave"));
    pbSave = new QProgressBar(Step3);
    pbSave->setObjectName(upText("pbSave"));
    lbSave2 = new QLabel(Step3);
    lbSave2->setObjectName(upText("lbSave2"));
    p3->addWidget(lbSave);
    p3->addWidget(pbSave);
    p3->addWidget(lbSave2);
    p3->addStretch(1);

    // The link reports through signals: start() only begins the transfer, and fetched() carries
    // the wizard on when it ends.
    connect(&m_link, &handheld::HandheldLink::progress, pbLink, &QProgressBar::setValue);
    connect(&m_link, &handheld::HandheldLink::finished, this,
            [this](bool ok, const QString& text) { fetched(ok, text); });
    bindAction(actNextStep, [this] { next(); });
    bindAction(actPriorStep, [this] { prior(); });
    actPriorStep->setVisible(false);
    actCancel->setVisible(true);
    setTexts("选择数据来源", "欢迎使用本向导...", "请选择数据是来自抄表机还是文件,点击\"下一步\"按钮开始.");
}

TRe_UpDlgFrm::~TRe_UpDlgFrm() = default;

void TRe_UpDlgFrm::setTexts(const char* header, const char* title, const char* description) {
    rpHeader->setText(upText(header));
    yuTitle->setText(upText(title));
    Label11->setText(upText(description));
}

void TRe_UpDlgFrm::setButtons(bool enabled) {
    actNextStep->setEnabled(enabled);
    actPriorStep->setEnabled(enabled);
}

// A cancelled dialog gives an empty path, and the edit then keeps what it had.
void TRe_UpDlgFrm::browseFile() {
    const QString path = m_msg.getOpenFileName(upText("抄表数据文件"), QFileInfo(edFile->text()).absolutePath(),
                                               upText("*.DBF文件 (*.dbf *.DBF)"));
    if (!path.isEmpty())
        edFile->setText(path);
}

void TRe_UpDlgFrm::browseFolder() {
    const QString folder = m_msg.getExistingDirectory(upText("下载的抄表任务保存到..."), edSavePath->text());
    if (!folder.isEmpty())
        edSavePath->setText(upWithSlash(folder));
}

// Reads a DBF file into m_rows and rebuilds the preview from it. When the file cannot be read it
// returns false with the reason in error, and m_rows and the preview keep their former content.
bool TRe_UpDlgFrm::openFile(const QString& path, QString* error) {
    const handheld::ReadResult read = handheld::readTaskFile(path);
    if (!read.ok()) {
        *error = read.error;
        return false;
    }
    m_rows = read.rows;
    // The states by handheld code, compared as integers.
    QHash<int, std::pair<QString, QString>> states;
    try {
        ClientDataSet st;
        st.setConnection(&m_dm.connection());
        st.setStatement(upText("Handheld.states"));
        st.open();
        st.fetchAll();
        for (int r = 0; r < st.recordCount(); ++r) {
            bool ok = false;
            const int code = st.valueAt(r, st.fieldIndex(upText("HTCode"))).toString().trimmed().toInt(&ok);
            // The first state of a number wins, and text that is no number is left out. "01" and
            // "1" both give the key 1, so a reading with either spelling finds the same state.
            if (ok && !states.contains(code))
                states.insert(code, {st.valueAt(r, st.fieldIndex(upText("StateCode"))).toString().trimmed(),
                                     st.valueAt(r, st.fieldIndex(upText("StateName"))).toString().trimmed()});
        }
    } catch (const std::exception&) {
        // Without the list the preview shows no state names; the server maps the codes itself.
    }
    // openFile can run again after a step back, so the fields of the previous file are removed
    // before the new ones are added.
    cdsData->close();
    cdsData->clearFields();
    cdsData->addField(upText("flag"), FieldType::Boolean);
    cdsData->addField(upText("StateName"), FieldType::String, 40);
    cdsData->addField(upText("StateCode"), FieldType::String, 20);
    // flag and StateName were added above with their own types; the remaining preview columns are
    // plain text.
    for (const auto& [f, c] : kPreview)
        if (QLatin1String(f) != QLatin1String("flag") && QLatin1String(f) != QLatin1String("StateName"))
            cdsData->addField(upText(f), FieldType::String, 100);
    cdsData->createDataSet();
    for (const handheld::Reading& r : m_rows) {
        cdsData->append();
        bool ok = false;
        const int code = r.states.toInt(&ok);
        // A code that is no number, or that no state has, gives an empty pair: the name stays
        // blank and StateCode becomes "00".
        const auto state = ok ? states.value(code) : std::pair<QString, QString>();
        // The order must follow kPreview without flag and StateName, because the loop below pairs
        // values and fields by position. A column added to kPreview needs its value at the same
        // place here, or later columns show the wrong data and the index runs past the end.
        const QString values[] = {r.recordedOn, r.meterId,  r.custCode,   r.custName,  r.custAddr,
                                  r.custTel,    r.custKind, r.meterCalib, r.states,    r.lastQty,
                                  r.currQty,    r.addQty,   r.waterPrice, r.pollPrice, r.qty};
        cdsData->fieldByName(upText("flag")).setValue(r.flag == QLatin1String("1"));
        cdsData->fieldByName(upText("StateName")).setValue(state.second);
        cdsData->fieldByName(upText("StateCode")).setValue(state.first.isEmpty() ? upText("00") : state.first);
        int i = 0;
        for (const auto& [f, c] : kPreview)
            if (QLatin1String(f) != QLatin1String("flag") && QLatin1String(f) != QLatin1String("StateName"))
                cdsData->fieldByName(upText(f)).setValue(values[i++]);
        cdsData->post();
    }
    cdsData->first();
    // Like the fields, the columns of an earlier file go first, or each further file would add the
    // whole set again.
    gdData->clearColumns();
    for (const auto& [f, c] : kPreview) {
        const QByteArray name(f);
        gdData->addColumn(upText(f), upText(c),
                          name == "flag"                             ? 40
                          : name == "custname" || name == "custaddr" ? 140
                                                                     : 80);
    }
    return true;
}

// Entered from a chosen file, from a finished transfer and from step 3 by going back, so it sets
// the caption and both buttons itself.
void TRe_UpDlgFrm::toPreview() {
    setStep(2);
    actNextStep->setText(upText("下一步"));
    actPriorStep->setVisible(true);
    setButtons(true);
    setTexts("检查抄表数据", "预览抄表数据", "检查抄表数据无误后，点击\"下一步\"开始保存数据!");
}

void TRe_UpDlgFrm::next() {
    CommonVar& v = m_dm.vars();
    switch (step()) {
    case 0: {
        // Kept for prior(), which must know whether the preview was reached from step 0 or from
        // step 1.
        m_fromFile = rbFile->isChecked();
        if (!m_fromFile) {
            // The name is made anew each time the handheld way is entered: user code, underscore,
            // then the time to the minute, so "12" at 14:05 gives a name that starts with "12_"
            // and ends in "1405.dbf". Two entries within one minute get the same name.
            edFileName->setText(handheld::safeFileName(v.CurUserCode.trimmed()) + u'_' +
                                QDateTime::currentDateTime().toString(upText("yyMMddHHmm")) + upText(".dbf"));
            setStep(1);
            // Must come before the HT values are read, as it loads them into v.
            AppSettings(v).LoadHTSet();
            edSavePath->setText(v.HTUpPath);
            // Stored values outside the lists fall back to a fixed entry: a type other than 0
            // selects entry 1, a port of 7 also gives entry 1, and a rate of 7 gives entry 0.
            cbMaker->setCurrentIndex(v.HTType == 0 ? 0 : 1);
            cbPort->setCurrentIndex(v.HTPort >= 0 && v.HTPort <= 4 ? v.HTPort : 1);
            cbRate->setCurrentIndex(v.HTBaud >= 0 && v.HTBaud <= 4 ? v.HTBaud : 0);
            setTexts("抄表机通迅", "抄表机通迅", "设置好抄表机各项参数后，点击\"下一步\"开始上传抄表任务!");
            actNextStep->setText(upText("下一步"));
            actPriorStep->setVisible(true);
            return;
        }
        const QString path = edFile->text().trimmed();
        if (path.isEmpty()) {
            ShowHint(m_msg, upText("文件路径不能为空，请选择抄表数据文件!"));
            return;
        }
        if (!QFileInfo::exists(path)) {
            ShowHint(m_msg, upText("抄表数据文件：'%1'\r\n不存在,请重新选择DBF文件!").arg(path));
            return;
        }
        QString error;
        if (!openFile(path, &error)) {
            ShowHint(m_msg, upText("DBF文件格式不对，错误信息:") + error);
            return;
        }
        toPreview();
        return;
    }
    case 1: {
        const QString folder = upWithSlash(edSavePath->text().trimmed());
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            ShowHint(m_msg, upText("数据保存路径:'%1'不存在").arg(edSavePath->text()));
            return;
        }
        // The checked folder goes back into the edit, because fetched() builds the file path from
        // there again.
        edSavePath->setText(folder);
        // The settings are stored before the transfer starts, so they are kept even when it fails.
        v.HTUpPath = folder;
        v.HTType = cbMaker->currentIndex();
        v.HTPort = cbPort->currentIndex();
        v.HTBaud = cbRate->currentIndex();
        AppSettings(v).SaveHTSet();
        // Off until fetched() turns them on again, so that a second press cannot start another
        // transfer.
        setButtons(false);
        pbLink->setValue(0);
        // The list index is cast straight to Maker, so the entries of cbMaker must stay in the
        // order of that enum.
        const handheld::HandheldLink::Transfer t{handheld::Maker(cbMaker->currentIndex()),
                                                 false,
                                                 cbPort->currentIndex(),
                                                 cbRate->currentIndex(),
                                                 folder + edFileName->text(),
                                                 v.HTUpMainDbFile};
        // When the start is refused the buttons are turned on here, without waiting for fetched(),
        // so the operator can change the settings and try again.
        if (!m_link.start(t)) {
            ShowHint(m_msg, m_link.error());
            setButtons(true);
        }
        return;
    }
    // Only prepares the last step; nothing is sent until the button, now "开始", is pressed once
    // more.
    case 2:
        setStep(3);
        actNextStep->setText(upText("开始"));
        pbSave->setValue(0);
        actPriorStep->setVisible(true);
        setTexts("正在保存数据...", "正在保存数据...", "在保存数据过程中，可能需要几分钟时间，");
        return;
    case 3:
        // After a successful save the button closes the wizard instead of sending the rows a
        // second time.
        if (m_saved) {
            accept();
            return;
        }
        save();
        return;
    }
}

// Runs when the transfer ends. On failure the wizard stays in step 1 with its buttons on, ready
// for another try; on success the received file takes the same way through openFile as a chosen
// one.
void TRe_UpDlgFrm::fetched(bool ok, const QString& libraryText) {
    Q_UNUSED(libraryText);
    if (!ok) {
        ShowHint(m_msg, upText("传输抄表数据失败!请检查抄表机设置是否正确!"));
        setButtons(true);
        return;
    }
    QString error;
    const bool opened = openFile(upWithSlash(edSavePath->text()) + edFileName->text(), &error);
    // Turned on before the result is looked at, so that an unreadable file does not leave the
    // operator stuck in step 1.
    setButtons(true);
    if (!opened) {
        ShowHint(m_msg, upText("DBF文件格式不对，错误信息:") + error);
        return;
    }
    toPreview();
}

// Sends all rows in a single procedure call and shows the counts it returns. An empty m_rows is
// refused before the call, and the operator can go back.
void TRe_UpDlgFrm::save() {
    parts::Hourglass cursor;
    setButtons(false);
    pbSave->setValue(0);
    if (m_rows.isEmpty()) {
        ShowHint(m_msg, upText("抄表数据中未找到已抄数据，请返回上一步检查！"));
        setButtons(true);
        return;
    }
    // Set before processEvents, which can deliver a click or a close request in the middle of the
    // save; prior(), reject() and closeEvent() refuse while it is set.
    m_saving = true;
    lbSave->setText(upText("正在保存并更新抄表数据，请销候..."));
    QCoreApplication::processEvents();
    try {
        const CallResult r =
            m_dm.connection().callProcedure(upText("RE_DatasUpload"), {handheld::uploadText(m_rows)});
        // The row holds, in this order, the readings saved, the readings unchanged and the meters
        // whose state was updated.
        const Row counts = r.data.rows.value(0);
        pbSave->setValue(100);
        lbSave->setText(upText("保存抄表数据%1条,数据未变%2条,更新水表状态%3个。")
                            .arg(counts.value(0).toInt())
                            .arg(counts.value(1).toInt())
                            .arg(counts.value(2).toInt()));
    } catch (const ConnectionLost&) {
        // A lost connection is caught ahead of the general handler and passed on to the caller.
        // The flag is cleared first, or the window would go on refusing to close.
        m_saving = false;
        throw;
    } catch (const std::exception& e) {
        // m_rows is kept and m_saved stays false, so the next press of the button runs save()
        // again with the same rows.
        m_saving = false;
        lbSave->setText(upText("上传失败,没有保存任何数据。"));
        ShowHint(m_msg, upText("上传失败,没有保存任何数据:\n") + exceptionText(e));
        setButtons(true);
        return;
    }
    m_saving = false;
    // From here on next() in step 3 accepts the dialog, which is why the button now reads "完成".
    m_saved = true;
    setButtons(true);
    actNextStep->setText(upText("完成"));
    lbSave2->setText(upText("恭喜您！上传抄表任务顺利完成！"));
    setTexts("上传完成", "上传数据完成", "恭喜您！上传抄表任务顺利完成！");
}

void TRe_UpDlgFrm::prior() {
    if (m_link.running() || m_saving)
        return;
    switch (step()) {
    case 1:
        setStep(0);
        actPriorStep->setVisible(false);
        setTexts("选择数据来源", "欢迎使用本向导...",
                 "请选择数据是来自抄表机还是文件,点击\"下一步\"按钮开始.");
        break;
    case 2:
        // The preview goes back to where it came from: the choice of source for a file, the
        // transfer page for the handheld.
        if (m_fromFile) {
            setStep(0);
            actPriorStep->setVisible(false);
            setTexts("选择数据来源", "欢迎使用本向导...",
                     "请选择数据是来自抄表机还是文件,点击\"下一步\"按钮开始.");
        } else {
            setStep(1);
            setTexts("抄表机通迅", "抄表机通迅", "设置好抄表机各项参数后，点击\"下一步\"开始上传抄表任务!");
        }
        break;
    case 3:
        toPreview();
        break;
    }
    // Step 3 may have changed the caption to "开始", so going back restores it.
    actNextStep->setText(upText("下一步"));
}

// During a transfer the button cancels only the transfer, after a question, and the window stays
// open; otherwise it does what the base wizard does.
void TRe_UpDlgFrm::actCancelExecute() {
    if (m_link.running()) {
        if (m_msg.ask(kHintCaption(), upText("确定要取消本次操作吗?"), MsgButtons::OkCancel) == MsgAnswer::Ok)
            m_link.cancel();
        return;
    }
    TWizardFrm::actCancelExecute();
}

// Holds the dialog open while data is moving, as closeEvent() does for the window's own close
// button.
void TRe_UpDlgFrm::reject() {
    if (m_link.running() || m_saving)
        return;
    TWizardFrm::reject();
}

void TRe_UpDlgFrm::closeEvent(QCloseEvent* event) {
    if (m_link.running() || m_saving) {
        // Ignoring the event is what keeps the window open; returning alone would let Qt close it.
        event->ignore();
        return;
    }
    TWizardFrm::closeEvent(event);
}

} // namespace aq
