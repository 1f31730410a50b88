/*
 * Runs the login dialog at start-up and again for a re-login inside a running session. The
 * constructor builds the widgets, wires them to actions, gives m_command and m_session their
 * callbacks and then fills the boxes from the stored settings. ActLoginExecute collects the input,
 * lets m_command carry out the login and turns its outcome or exception into closing or staying
 * open. settingsEnabled separates the two modes: false means a re-login, where the server settings
 * are locked and stored values are read into a copy. runLoginDlg creates, places and runs the
 * dialog; rewriteCacheAfterAction refreshes one lookup cache after certain actions.
 */
#include "MainFrm/LoginFrm.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/SY_SelectCompanyDlgfrm.h"
#include "platform/common/Common.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace aq {

namespace {

// Serves both as Panel2's fixed height and as the amount RzBmpButton1Click adds to or takes from
// the dialog, so the two cannot drift apart.
constexpr int kPanelHeight = 147;
constexpr int kBannerHeight = 96;

/// The dialog's title band: the picture "login", or a drawn band of the
/// program's colours when the picture is missing.
class LoginBanner : public QWidget {
public:
    using QWidget::QWidget;
    // Null until it is filled after construction; paintEvent looks at it on each paint.
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!picture.isNull()) {
            const QImage scaled =
                picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // The scaled picture covers the band and overflows in one direction at most; the
            // source offset centres the cut. For a 460 x 96 band and a picture scaled to 460 x
            // 115, the offset is (0, 9), so about as much is lost above as below.
            p.drawImage(0, 0, scaled, (scaled.width() - width()) / 2, (scaled.height() - height()) / 2);
            return;
        }
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
        g.setColorAt(1, QColor(0x4a, 0x90, 0xd9));
        p.fillRect(rect(), g);
    }
};

QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key = {}) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // A shortcut works only once its action belongs to a widget, so being the parent alone would
    // not be enough.
    owner->addAction(a);
    return a;
}

} // namespace

// ---------------------------------------------------------------- TSystemPassFrm

TSystemPassFrm::TSystemPassFrm(QWidget* parent) : QDialog(parent) {
    // The dialog checks nothing itself. It only accepts or rejects, and ActCheckInExecute reads
    // Edit1 afterwards.
    setObjectName(QStringLiteral("SystemPassFrm"));
    setWindowTitle(QStringLiteral("密码输入"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("请输入解锁密码！"), this);
    layout->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("密码："), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    row->addWidget(Edit1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// ---------------------------------------------------------------- TLoginFrm

TLoginFrm::TLoginFrm(CommonVar& vars, TMainDM& dm, MessageSeam& messages, MainWindowPort& mainPort,
                     bool settingsEnabled, QWidget* parent)
    : TDlgComFrm(vars, parent), m_vars(vars), m_dm(dm), m_msg(messages), m_port(mainPort),
      m_command(vars, dm, messages), m_session(vars, dm, messages, mainPort) {
    setObjectName(QStringLiteral("LoginFrm"));
    setWindowTitle(QStringLiteral("用户登录"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    FormCreate();
    // The base dialog's title band and button strip are not used here.
    Panel11->hide();
    Panel1->hide();
    // Keeps the scroll area from covering the gradient that paintEvent draws on the dialog.
    ScrollBox1->setStyleSheet(QStringLiteral("QScrollArea, #ScrollBox1Content { background: transparent; }"));

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 12);
    // The title band carries the picture "login"; it keeps its height when
    // the settings panel opens below.
    auto* banner = new LoginBanner(content);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setFixedHeight(kBannerHeight);
    LoadBmpRes(vars, QStringLiteral("login"), banner->picture);
    auto* bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setContentsMargins(24, 14, 24, 10);
    auto* product =
        new QLabel(QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("自来水营业收费系统")
                                                                    : QApplication::applicationDisplayName(),
                   banner);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont pf = product->font();
    pf.setPointSizeF(pf.pointSizeF() * 1.8);
    pf.setBold(true);
    product->setFont(pf);
    product->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    bannerLayout->addWidget(product);
    auto* title = new QLabel(QStringLiteral("请选择操作员名称,并输入密码..."), banner);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    bannerLayout->addWidget(title);
    bannerLayout->addStretch(1);
    layout->addWidget(banner);
    layout->addSpacing(14);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 0);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("操作员："), content), 0, 0);
    edtUserCode = new QComboBox(content);
    edtUserCode->setObjectName(QStringLiteral("edtUserCode"));
    edtUserCode->setEditable(true);
    // Pressing Enter in the box must not add the typed text to the list, which holds only the
    // operators read from LookupCache.
    edtUserCode->setInsertPolicy(QComboBox::NoInsert);
    edtUserCode->setMaxVisibleItems(100);
    form->addWidget(edtUserCode, 0, 1);
    SpeedButton5 = new QPushButton(QStringLiteral("清除"), content);
    SpeedButton5->setObjectName(QStringLiteral("SpeedButton5"));
    SpeedButton5->setToolTip(QStringLiteral("从列表中清除此操作员"));
    SpeedButton5->setAutoDefault(false);
    form->addWidget(SpeedButton5, 0, 2);
    form->addWidget(new QLabel(QStringLiteral("密  码："), content), 1, 0);
    edtPass = new QLineEdit(content);
    edtPass->setObjectName(QStringLiteral("edtPass"));
    edtPass->setEchoMode(QLineEdit::Password);
    form->addWidget(edtPass, 1, 1);
    cbSavePSW = new QCheckBox(QStringLiteral("记住我的密码"), content);
    cbSavePSW->setObjectName(QStringLiteral("cbSavePSW"));
    cbSavePSW->setFocusPolicy(Qt::StrongFocus);
    form->addWidget(cbSavePSW, 2, 1);
    body->addLayout(form);

    Label1 = new QLabel(content);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Keeps the progress line's space while the label is empty.
    Label1->setMinimumHeight(22);
    body->addWidget(Label1);

    auto* buttons = new QHBoxLayout;
    RzBmpButton2 = new QPushButton(QStringLiteral("登录"), content);
    RzBmpButton2->setObjectName(QStringLiteral("RzBmpButton2"));
    RzBmpButton3 = new QPushButton(QStringLiteral("退出"), content);
    RzBmpButton3->setObjectName(QStringLiteral("RzBmpButton3"));
    RzBmpButton1 = new QPushButton(QStringLiteral("设置>>"), content);
    RzBmpButton1->setObjectName(QStringLiteral("RzBmpButton1"));
    // Buttons in a dialog are auto-default, so Enter could click one of them. Enter is dealt with
    // in FormKeyDown instead.
    for (QPushButton* b : {RzBmpButton2, RzBmpButton3, RzBmpButton1})
        b->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(RzBmpButton2);
    buttons->addWidget(RzBmpButton3);
    buttons->addWidget(RzBmpButton1);
    body->addLayout(buttons);

    Panel2 = new QFrame(content);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kPanelHeight);
    auto* p2 = new QHBoxLayout(Panel2);
    p2->setContentsMargins(0, 4, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("连接设置"), Panel2);
    auto* g = new QGridLayout(group);
    g->setContentsMargins(8, 4, 8, 6);
    g->setVerticalSpacing(2);
    g->addWidget(new QLabel(QStringLiteral("当前服务器"), group), 0, 0);
    edtServerName = new QLineEdit(group);
    edtServerName->setObjectName(QStringLiteral("edtServerName"));
    // Wide enough for a whole IPv4 address.
    edtServerName->setMinimumWidth(edtServerName->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255"))
                                   + 16);
    g->addWidget(edtServerName, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("端口(0 为本地数据库)"), group), 2, 0);
    edtPort = new QLineEdit(group);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtPort->setMaxLength(5);
    // Limits typing only. The box can still be left empty, and setText bypasses the validator, so
    // portAccepted checks the text again before it is used.
    edtPort->setValidator(new QIntValidator(0, 65535, edtPort));
    g->addWidget(edtPort, 3, 0);
    g->setRowStretch(4, 1);
    g->addWidget(new QLabel(QStringLiteral("服务器列表"), group), 0, 1);
    ListBox1 = new QListWidget(group);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Several entries can be deleted at once, while moving up or down works on the current row
    // alone.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->addWidget(ListBox1, 1, 1, 4, 1);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    SpeedButton1 = new QPushButton(QStringLiteral("添加"), group);
    SpeedButton2 = new QPushButton(QStringLiteral("上移"), group);
    SpeedButton3 = new QPushButton(QStringLiteral("下移"), group);
    SpeedButton4 = new QPushButton(QStringLiteral("删除"), group);
    int n = 1;
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        // Numbered by position in the loop, so the order of the list gives SpeedButton1 to
        // SpeedButton4 their matching names.
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(n++));
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    g->addLayout(side, 1, 2, 4, 1);
    g->setColumnStretch(1, 1);
    p2->addWidget(group);
    body->addWidget(Panel2);
    layout->addLayout(body);

    // Tab order follows the fields: operator, password, the buttons, then
    // the removal of the operator and the settings panel.
    setTabOrder(edtUserCode, edtPass);
    setTabOrder(edtPass, cbSavePSW);
    setTabOrder(cbSavePSW, RzBmpButton2);
    setTabOrder(RzBmpButton2, RzBmpButton3);
    setTabOrder(RzBmpButton3, RzBmpButton1);
    setTabOrder(RzBmpButton1, SpeedButton5);
    setTabOrder(SpeedButton5, edtServerName);
    setTabOrder(edtServerName, edtPort);
    setTabOrder(edtPort, ListBox1);

    ActLogin = makeAction(this, "ActLogin", QStringLiteral("登录"));
    ActCheckOut =
        makeAction(this, "ActCheckOut", QStringLiteral("强制离线"), QKeySequence(Qt::CTRL | Qt::Key_F12));
    ActCheckIn = makeAction(this, "ActCheckIn", QStringLiteral("解锁"), QKeySequence(Qt::CTRL | Qt::Key_F11));
    Action1 = makeAction(this, "Action1", QStringLiteral("清除"));
    connect(ActLogin, &QAction::triggered, this, &TLoginFrm::ActLoginExecute);
    connect(ActCheckOut, &QAction::triggered, this, &TLoginFrm::ActCheckOutExecute);
    connect(ActCheckIn, &QAction::triggered, this, &TLoginFrm::ActCheckInExecute);
    connect(Action1, &QAction::triggered, this, &TLoginFrm::Action1Execute);
    // The button goes through the action, as Enter and BitBtn1 do, so disabling ActLogin closes
    // these ways to a login together.
    connect(RzBmpButton2, &QPushButton::clicked, ActLogin, &QAction::trigger);
    connect(SpeedButton5, &QPushButton::clicked, Action1, &QAction::trigger);
    connect(RzBmpButton3, &QPushButton::clicked, this, &TLoginFrm::RzBmpButton3Click);
    connect(RzBmpButton1, &QPushButton::clicked, this, &TLoginFrm::RzBmpButton1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TLoginFrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TLoginFrm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TLoginFrm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TLoginFrm::SpeedButton4Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString entry = item->text();
        // Splits at the first colon: "main:211" gives host "main" and port "211", while "main"
        // alone empties the port box.
        const qsizetype colon = entry.indexOf(u':');
        edtServerName->setText(colon < 0 ? entry : entry.left(colon));
        edtPort->setText(colon < 0 ? QString() : entry.mid(colon + 1));
    });
    // Ctrl+S of the base dialog presses BitBtn1: here it is the login.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, ActLogin, &QAction::trigger);

    // repaint() draws at once. The login runs synchronously inside ActLoginExecute, so an ordinary
    // update could stay unseen until it is over.
    m_command.progress = [this](const QString& t) {
        Label1->setText(t);
        Label1->repaint();
    };
    // Copies the function, so it has to follow the assignment above.
    m_session.progress = m_command.progress;
    m_command.showServer = [this](const QString& host, const QString& port) {
        edtServerName->setText(host);
        edtPort->setText(port);
    };
    m_command.toggleSettings = [this] { RzBmpButton1Click(); };
    // Also decides in reportStartFailure who shows an error.
    m_command.reLogin = !settingsEnabled;
    m_session.chooseCompany = [this](const QString& allowed, QString* code, QString* name) {
        return chooseCompany(allowed, code, name);
    };

    // Creation, in its order: picture, server settings, operator list,
    // settings panel closed, server list, workstation, remembered login.
    // At start-up the settings are the session's values; at a re-login they
    // are read into a copy, so the running session keeps its own (the server
    // it reached, the operator logged in) until a new login has completed.
    CommonVar copy;
    copy.AppPath = m_vars.AppPath;
    // At start-up this is the session's own object, so the values read take effect directly. At a
    // re-login they land in the copy, which ends with the constructor, and only the widgets keep
    // them.
    CommonVar& read = settingsEnabled ? m_vars : copy;
    AppSettings settings(read);
    settings.readServerObj(QString());
    for (const QString& op : LookupCache::operators(m_vars.AppPath))
        edtUserCode->addItem(op);
    edtUserCode->model()->sort(0);
    SettingsShown = false;
    Panel2->hide();
    // The server list and both boxes are filled from what this second read leaves behind.
    settings.readServerObj(QStringLiteral("127.0.0.1:211;"));
    for (const QString& e : SetStringToStrings(read.AppSrvList, u";"))
        if (!e.trimmed().isEmpty())
            ListBox1->addItem(e.trimmed());
    edtServerName->setText(read.AppSrvHost);
    edtPort->setText(QString::number(read.AppSrvPort));
    if (settingsEnabled && m_dm.CB_SY.connected()) {
        // The start-up connection (perhaps to an entry of the server list)
        // serves the login unless the boxes are changed; the session's
        // values name it, not the settings just read.
        m_command.setConnectedBoxes(edtServerName->text(), edtPort->text());
        // A socket target hands over its own port; an in-process target is recorded as port 0, the
        // value the port box's label gives for the local database. The host is taken from the
        // target in both cases.
        const ConnectionTarget t = m_dm.CB_SY.target();
        m_vars.AppSrvHost = t.host;
        m_vars.AppSrvPort = t.kind == ConnectionTarget::InProcess ? 0 : t.port;
    }
    // These three describe the workstation and not the login, so they go into m_vars at a re-login
    // too.
    m_vars.CurMAC = GetMACAddress();
    m_vars.CurIP = HostToIP();
    m_vars.CurPCName = SetComputerName();
    settings.readLogin();
    cbSavePSW->setChecked(read.LoginSavePSW);
    // Both branches restore the operator; the password is filled in only when saving it was
    // chosen.
    if (read.LoginSavePSW) {
        edtUserCode->setEditText(read.CurUserCode);
        edtPass->setText(read.CurPassword);
    } else {
        // The last operator stays chosen; only the password is typed again.
        edtUserCode->setEditText(read.CurUserCode);
        edtPass->clear();
    }
    // The button's enabled state is also the dialog's mark for start-up mode: showEvent and
    // RzBmpButton3Click read it.
    RzBmpButton1->setEnabled(settingsEnabled);
    setFixedWidth(460);
    adjustSize();
    // Measured while Panel2 is hidden, so this is the closed height that RzBmpButton1Click adds
    // the panel to.
    setFixedHeight(sizeHint().height());
}

TLoginFrm::~TLoginFrm() = default;

void TLoginFrm::showEvent(QShowEvent* event) {
    // An operator can be removed from the list only at start-up; at a re-login the button is
    // hidden.
    SpeedButton5->setVisible(RzBmpButton1->isEnabled());
    TDlgComFrm::showEvent(event);
    // A remembered operator goes straight to the password.
    if (edtUserCode->currentText().trimmed().isEmpty())
        edtUserCode->setFocus();
    else
        edtPass->setFocus();
}

void TLoginFrm::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    g.setColorAt(1, QColor(0xe2, 0xec, 0xf6));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x1f, 0x5f, 0xa8));
    // drawRect paints its right and bottom lines at x + width and y + height. For a dialog 460
    // wide, the shrunken rectangle puts the right line in column 459, the last visible one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    TDlgComFrm::paintEvent(event);
}

bool TLoginFrm::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the numeric keypad carries KeypadModifier; without the mask it would fail the test
    // for no modifiers.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Enter in the password box or on the login button logs in; elsewhere
    // it moves on to the next field as in every dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        QWidget* focused = focusWidget();
        if (focused == edtPass || focused == RzBmpButton2) {
            ActLogin->trigger();
            return true;
        }
    }
    return TDlgComFrm::FormKeyDown(event);
}

// BitBtn1 is included because Ctrl+S reaches the login through it. ActLogin is disabled as well,
// since Enter triggers it without any button.
void TLoginFrm::setBusy(bool busy) {
    for (QWidget* w : {static_cast<QWidget*>(RzBmpButton2), static_cast<QWidget*>(RzBmpButton3),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
        w->setEnabled(!busy);
    ActLogin->setEnabled(!busy);
}

// Returns the entries in the order shown, which the up and down buttons change. Both the login and
// the saving of the settings use this list.
QStringList TLoginFrm::serverList() const {
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out << ListBox1->item(i)->text();
    return out;
}

// code and name must not be null. They stay untouched when the dialog is cancelled; an accepted
// dialog with an empty code also counts as no choice.
bool TLoginFrm::chooseCompany(const QString& allowed, QString* code, QString* name) {
    TSY_SelectCompanyDlgfrm dlg(m_dm, m_msg, this);
    dlg.AllowedCompanies = allowed;
    if (m_msg.execDialog(dlg) != QDialog::Accepted)
        return false;
    *code = dlg.chosenCode();
    *name = dlg.chosenName();
    return !code->isEmpty();
}

void TLoginFrm::ActLoginExecute() {
    // setBusy disables the action for the whole run, so a trigger arriving while a login is under
    // way ends here.
    if (!ActLogin->isEnabled())
        return;
    setBusy(true);
    // The boxes are handed over as they stand, without trimming or checking; that is left to the
    // command.
    LoginInput in;
    in.code = edtUserCode->currentText();
    in.password = edtPass->text();
    in.savePassword = cbSavePSW->isChecked();
    in.serverBox = edtServerName->text();
    in.portBox = edtPort->text();
    in.serverList = serverList();
    LoginCommand::Outcome outcome = LoginCommand::Outcome::Stay;
    try {
        outcome = m_command.execute(in, m_session);
    } catch (const ConnectionLost& e) {
        // Each failure path frees the buttons before it reports, because the dialog stays open for
        // another try.
        setBusy(false);
        Label1->clear();
        // The flag true tells the program's handler that the connection is gone; without a handler
        // the dialog shows the message itself.
        if (exceptionHandler)
            exceptionHandler(e.message(), true);
        else
            ShowSysError(m_msg, e.message());
        return;
    } catch (const ServerError& e) {
        setBusy(false);
        Label1->clear();
        reportStartFailure(e.message());
        // Returning here skips the switch, so a failed login does not close the dialog.
        return;
    } catch (const std::exception& e) {
        setBusy(false);
        Label1->clear();
        reportStartFailure(QString::fromUtf8(e.what()));
        return;
    }
    // The closing outcomes leave the buttons disabled, as the dialog is finished; only Stay has to
    // make it usable again.
    switch (outcome) {
    case LoginCommand::Outcome::Accepted:
        accept();
        return;
    case LoginCommand::Outcome::Cancelled:
    case LoginCommand::Outcome::Terminated:
        reject();
        return;
    case LoginCommand::Outcome::Stay:
        setBusy(false);
        Label1->clear();
        // A refused check empties the password box for retyping. If focusCode is set as well, its
        // focus call comes later and wins.
        if (m_command.checkRefused) {
            edtPass->clear();
            edtPass->setFocus();
        }
        if (m_command.focusCode)
            edtUserCode->setFocus();
        return;
    }
}

void TLoginFrm::ActCheckOutExecute() {
    // Without a connection the shortcut does nothing and shows no message.
    if (!m_vars.IsConnected)
        return;
    ShowHint(m_msg, m_command.forceOffline(edtUserCode->currentText(), edtPass->text()));
}

void TLoginFrm::ActCheckInExecute() {
    TSystemPassFrm pass(this);
    if (m_msg.execDialog(pass) != QDialog::Accepted || !m_vars.IsConnected)
        return;
    // The password comes from the small dialog, not from edtPass; only the operator is taken from
    // the login form.
    ShowHint(m_msg, m_command.unlock(edtUserCode->currentText(), pass.Edit1->text()));
}

void TLoginFrm::Action1Execute() {
    const QString code = edtUserCode->currentText().trimmed();
    if (code.isEmpty())
        return;
    if (m_msg.ask(QStringLiteral("退出系统"), QStringLiteral("  确认要清除此用户吗？   "),
                  MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    // The cache goes first: when it reports no removal, the list and the box stay as they are.
    if (!LookupCache::removeOperator(m_vars.AppPath, code))
        return;
    const int i = edtUserCode->findText(code);
    // A typed code need not be in the list; findText then gives -1 and only the edit text is
    // cleared.
    if (i >= 0)
        edtUserCode->removeItem(i);
    edtUserCode->setEditText(QString());
}

// Handles failures other than a lost connection, which ActLoginExecute reports on its own path.
void TLoginFrm::reportStartFailure(const QString& message) {
    // At a re-login the program's handler stays silent about everything but
    // a lost connection (the running session goes on), so the dialog says
    // itself why the new login did not take effect.
    if (m_command.reLogin || !exceptionHandler)
        ShowSysError(m_msg, message);
    else
        exceptionHandler(message, false);
}

// Guards both saving the settings and adding a list entry. On refusal it shows the reason and
// moves the focus to the port box, and the caller stops without changing anything.
bool TLoginFrm::portAccepted() {
    if (AppSettings::toPort(edtPort->text()))
        return true;
    ShowHint(m_msg, badPortText(edtPort->text()));
    edtPort->setFocus();
    return false;
}

// One button with two roles: the first click opens the panel, the next one saves and closes it. A
// dialog 320 high grows to 467 and returns to 320.
void TLoginFrm::RzBmpButton1Click() {
    if (!SettingsShown) {
        SettingsShown = true;
        Panel2->show();
        setFixedHeight(height() + kPanelHeight);
        RzBmpButton1->setText(QStringLiteral("<<保存"));
        return;
    }
    // Checked before anything changes, so a bad port leaves the panel open for correction.
    if (!portAccepted())
        return;
    SettingsShown = false;
    Panel2->hide();
    setFixedHeight(height() - kPanelHeight);
    RzBmpButton1->setText(QStringLiteral("设置>>"));
    try {
        // The panel is already closed at this point; if writing fails, it stays closed and the
        // reason appears as a hint.
        AppSettings(m_vars).writeServerObj(StrListToString(serverList(), u";"), edtServerName->text(),
                                           edtPort->text());
    } catch (const SettingsError& e) {
        ShowHint(m_msg, e.message());
    }
}

void TLoginFrm::RzBmpButton3Click() {
    // Leaving at start-up ends the program. At a re-login the button is disabled, so the dialog
    // just closes and the running session goes on.
    if (RzBmpButton1->isEnabled())
        m_port.terminate();
    reject();
}

void TLoginFrm::SpeedButton1Click() {
    if (!portAccepted())
        return;
    const QString entry = edtServerName->text() + u':' + edtPort->text();
    // An entry already in the list is not added twice. The comparison is exact and case-sensitive,
    // so "Main:211" and "main:211" count as two.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text() == entry)
            return;
    ListBox1->addItem(entry);
}

void TLoginFrm::SpeedButton2Click() {
    const int row = ListBox1->currentRow();
    // Covers both the top row and -1, which means no current row.
    if (row <= 0)
        return;
    // takeItem removes the item without deleting it, so the same object can go back in. The
    // current row is then set again, so repeated clicks keep moving the same entry.
    QListWidgetItem* item = ListBox1->takeItem(row);
    ListBox1->insertItem(row - 1, item);
    ListBox1->setCurrentRow(row - 1);
}

void TLoginFrm::SpeedButton3Click() {
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= ListBox1->count() - 1)
        return;
    QListWidgetItem* item = ListBox1->takeItem(row);
    // The index counts in the list already shortened by takeItem. With A, B, C and row 0, taking A
    // leaves B, C, and inserting at 1 gives B, A, C.
    ListBox1->insertItem(row + 1, item);
    ListBox1->setCurrentRow(row + 1);
}

void TLoginFrm::SpeedButton4Click() {
    // A separate list of pointers, so removing items does not disturb the loop. Rows shift with
    // each removal, so each item's row is looked up afresh, and takeItem passes ownership to the
    // caller, hence the delete.
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    for (QListWidgetItem* item : selected)
        delete ListBox1->takeItem(ListBox1->row(item));
}

// ---------------------------------------------------------------- runner

bool runLoginDlg(TMainFrm& frame, bool settingsEnabled) {
    TMainDM* dm = frame.MainDM();
    // Without the data module no dialog appears, and the caller gets the same false as for a
    // cancelled login.
    if (!dm)
        return false;
    // The frame takes two parts here: it is the port through which the dialog can end the program,
    // and the dialog's parent.
    TLoginFrm dlg(frame.vars(), *dm, frame.messages(), frame, settingsEnabled, &frame);
    dlg.exceptionHandler = [&frame](const QString& message, bool lost) {
        frame.handleException(message, lost);
    };
    // Centred over the splash at start-up, over the main window at a
    // re-login (the main window is not shown yet while the splash is).
    QWidget* anchor = frame.splash();
    // A splash that exists but is hidden does not count. With neither window visible there is no
    // anchor, and the screen is used.
    if (!anchor || !anchor->isVisible())
        anchor = frame.isVisible() ? static_cast<QWidget*>(&frame) : nullptr;
    // The dialog's centre goes to the centre of this area: for a centre at (960, 540) and a dialog
    // of 460 x 320, its corner lands at (730, 380). An invalid area leaves the position alone.
    const QRect area = anchor ? anchor->frameGeometry()
                              : (dlg.screen() ? dlg.screen()->availableGeometry() : QRect());
    if (area.isValid())
        dlg.move(area.center() - QPoint(dlg.width() / 2, dlg.height() / 2));
    return frame.messages().execDialog(dlg) == QDialog::Accepted;
}

void rewriteCacheAfterAction(TMainFrm& frame, const QString& preset) {
    TMainDM* dm = frame.MainDM();
    if (!dm)
        return;
    // 0 means that the preset calls for no rewrite. The match is exact, so any other text, an
    // empty one included, ends without touching the cache.
    int row = 0;
    if (preset == QLatin1String("after=RewriteAreaBookCache"))
        row = 3;
    else if (preset == QLatin1String("after=RewriteRangeCache"))
        row = 13;
    if (row == 0)
        return;
    // Failures are passed to the frame's handler and do not leave this function, so the caller
    // goes on even if the cache was not rewritten. Only ConnectionLost is reported as a lost
    // connection.
    try {
        LookupCache::rewrite(*dm, frame.vars(), row);
    } catch (const ConnectionLost& e) {
        frame.handleException(e.message(), true);
    } catch (const ServerError& e) {
        frame.handleException(e.message(), false);
    } catch (const std::exception& e) {
        frame.handleException(QString::fromUtf8(e.what()), false);
    }
}

} // namespace aq
