// The card-writing dialog against an in-process server and the simulated
// card reader, which sits in the program folder under the vendors' file
// names: the write run over the ticked customers (cards recorded only after
// a successful write, the run stopping at a failed card or an unrecorded
// one), replacement cards, the settings' track and port reaching each
// family, reading and resetting, a failed open, a missing library, and the
// openers' rights and empty-list checks.

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_WriteCardDlgFrm.h"
#include "platform/devices/CardReader.h"
#include "tests/platform/devices/SimCardLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;
using test::SimCard;
using test::SimCardLibrary;

namespace {

// The success text ends with the track number from the settings. The fixture saves track 0, so
// this constant fits every test that keeps that setting; the one that changes the track builds its
// own text.
const QString kOk0 = QStringLiteral("写卡成功。0");
const QString kReplacement = QStringLiteral("此用户之前已发卡，本次写卡是补卡。");

// Runs the real dialog against a database session and a simulated reader. A test saves the card
// settings, opens the dialog, queues cards on the simulated device and clicks buttons. It then
// compares the message boxes, the device's call log and the CardNo column.
class WriteCard : public ::testing::Test {
protected:
    // The order matters: AppPath must be set before setCard() saves the settings under it, and the
    // login must succeed before loadRights() can ask the server for the operator's functions.
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        ASSERT_TRUE(sim.loaded());
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
        loadRights();
        installLibraries();
        setCard("HCE-312", 1, 0);
        // Three customers start without a card. 0101004 already has its own number in CardNo,
        // which makes its next write a replacement.
        for (const auto& [id, name, card] :
             {std::tuple{"0101001", "张三", ""}, std::tuple{"0101002", "李四", ""},
              std::tuple{"0101003", "王五", ""}, std::tuple{"0101004", "赵六", "0101004"}})
            db.query(
                QStringLiteral(
                    "INSERT INTO CM_Files (CustID, FullName, CardNo, CompCode) VALUES (:i, :n, :c, '01')"),
                {{QStringLiteral("i"), QString::fromLatin1(id)},
                 {QStringLiteral("n"), QString::fromUtf8(name)},
                 {QStringLiteral("c"), QString::fromLatin1(card)}});
    }
    void loadRights() {
        dm->loadRights(
            dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data);
    }
    /// The simulated reader under both vendors' file names in the program folder.
    void installLibraries() {
        // Both names link to the one library file that sim watches, so a call made through either
        // name shows up in sim.device().
        for (const char* name : {devices::kHceLibraryName, devices::kCkToolLibraryName})
            ASSERT_TRUE(QFile::link(SimCardLibrary::path(), dir.filePath(QString::fromLatin1(name))));
    }
    void removeLibraries() {
        // Only the links go; the simulated library they point to stays in place for sim.
        for (const char* name : {devices::kHceLibraryName, devices::kCkToolLibraryName})
            QFile::remove(dir.filePath(QString::fromLatin1(name)));
    }
    /// [HCE300] in Aquabill.ini, as the cashier settings write it.
    void setCard(const char* type, int port, int track) {
        // A separate CommonVar carries the values, and the session's own vars keep theirs. The
        // dialog therefore has to get the settings from what was saved, which is why each test
        // calls this before open().
        CommonVar v;
        v.AppPath = vars.AppPath;
        v.CardHave = true;
        v.CardType = QString::fromLatin1(type);
        v.CardPort = port;
        v.CardTrack = track;
        AppSettings(v).SaveHCE300Set();
    }
    static QList<CardCustomer> customers(std::initializer_list<const char*> ids) {
        QList<CardCustomer> out;
        for (const char* id : ids)
            out << CardCustomer{QString::fromLatin1(id), QStringLiteral("用户") + QString::fromLatin1(id)};
        return out;
    }
    // Events are processed once after show(), so that work the dialog does on being shown is
    // finished before the caller checks anything.
    std::unique_ptr<TCM_WriteCardDlgFrm> open(const QList<CardCustomer>& list) {
        auto d = std::make_unique<TCM_WriteCardDlgFrm>(*dm, list);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    // The result is trimmed because the column may come back padded. An empty string means either
    // that no card is recorded or that the customer does not exist, since value(0) on an empty
    // result gives a default.
    QString cardNo(const char* id) {
        return db
            .query(QStringLiteral("SELECT CardNo FROM CM_Files WHERE CustID = :i"),
                   {{QStringLiteral("i"), QString::fromLatin1(id)}})
            .value(0)
            .value(0)
            .toString()
            .trimmed();
    }
    // Returns the argument text of each logged call of that name, in call order. A write of
    // 0101001 with track setting 0 reads "1,0101001", because the device counts tracks from 1.
    std::vector<std::string> args(const char* call) {
        std::vector<std::string> out;
        for (const auto& c : sim.device().calls(call))
            out.push_back(c.args);
        return out;
    }
    void swipeBlank(int n) {
        // Each write attempt uses up one queued card, including an attempt that fails, so a test
        // queues as many as it expects to be tried, or more to show that a run stopped early.
        for (int i = 0; i < n; ++i)
            sim.device().swipe(SimCard::blank());
    }

    // Members are destroyed in reverse order, so dm goes first, while the vars, msg and db it was
    // built on still exist. Keep dm last.
    SimCardLibrary sim;
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

TEST_F(WriteCard, ShowsTheFirstCustomerAndHoldsTheDeviceWhileOpen) {
    setCard("HCE-312", 3, 0);
    // The first number is padded with spaces, yet Edit2 must show it trimmed. Port 3 from the
    // settings must reach the open call unchanged.
    auto d = open(
        {{QStringLiteral("0101001   "), QStringLiteral("张三")}, {QStringLiteral("0101002"), QString()}});
    EXPECT_EQ(d->windowTitle(), QStringLiteral("用户写卡"));
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("用户写卡"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("批量写卡，在听到“滴”的一声后，开始......"));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("用户名称："));
    EXPECT_EQ(d->Label2->text(), QStringLiteral("当前卡号："));
    for (auto [button, text] : {std::pair{d->BitBtn1, "写卡"}, std::pair{d->BitBtn3, "复位"},
                                std::pair{d->BitBtn4, "读卡"}, std::pair{d->BitBtn2, "取消"}}) {
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_TRUE(button->isEnabled()) << text;
    }
    EXPECT_EQ(d->Edit1->text(), QStringLiteral("张三"));
    EXPECT_EQ(d->Edit2->text(), QStringLiteral("0101001"));
    EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：打开设备成功！"));
    EXPECT_EQ(d->CardResult, 0);
    EXPECT_TRUE(sim.device().isOpen());
    EXPECT_EQ(args("HCE300_Open"), std::vector<std::string>{"3"});
    EXPECT_TRUE(msg.shown().isEmpty());

    d->BitBtn2->click();
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
    // Cancelling ends the dialog but the object lives on, so the device is checked only after the
    // dialog is destroyed. Exactly one close must match the one open.
    d.reset();
    EXPECT_FALSE(sim.device().isOpen());
    EXPECT_EQ(args("HCE300_Close").size(), 1u);
}

TEST_F(WriteCard, WritesEveryCustomerAndRecordsEachCardAfterItsWrite) {
    auto d = open(customers({"0101001", "0101002", "0101003"}));
    QList<int> current;
    int started = 0, finished = 0;
    // The signals are connected after open(), so the index 0 collected below comes from the write
    // run itself and not from showing the first customer.
    QObject::connect(d.get(), &TCM_WriteCardDlgFrm::currentCustomerChanged, [&](int i) { current << i; });
    QObject::connect(d.get(), &TCM_WriteCardDlgFrm::writeRunStarted, [&] { ++started; });
    QObject::connect(d.get(), &TCM_WriteCardDlgFrm::writeRunFinished, [&] { ++finished; });
    // Each card's number is recorded only once its write succeeded: at each
    // success box, that customer's card is on the card, not yet in the files.
    QStringList recordedAtBox;
    // The hook runs while a box is up, in the middle of click(). That is the only point where the
    // test can see the disabled buttons and the files as they are between a write and its record.
    msg.setBoxHook([&](const ShownMessage&) {
        EXPECT_FALSE(d->BitBtn1->isEnabled());
        EXPECT_FALSE(d->BitBtn3->isEnabled());
        recordedAtBox << cardNo(d->Edit2->text().toLatin1().constData());
    });
    swipeBlank(3);
    d->BitBtn1->click();

    EXPECT_EQ(msg.texts(), (QStringList{kOk0, kOk0, kOk0}));
    for (const ShownMessage& m : msg.shown()) {
        EXPECT_EQ(m.caption, QStringLiteral("系统提示"));
        EXPECT_EQ(m.icon, MsgIcon::Information);
    }
    EXPECT_EQ(recordedAtBox, (QStringList{QString(), QString(), QString()}));
    for (const char* id : {"0101001", "0101002", "0101003"})
        EXPECT_EQ(cardNo(id), QString::fromLatin1(id));
    EXPECT_EQ(args("HCE300_Write"), (std::vector<std::string>{"1,0101001", "1,0101002", "1,0101003"}));
    ASSERT_EQ(sim.device().written().size(), 3u);
    // The array counts from 0 and the device from 1, so tracks[0] is the track that the write call
    // names as "1".
    EXPECT_EQ(sim.device().written()[2].tracks[0], "0101003");
    EXPECT_EQ(d->Edit1->text(), QStringLiteral("用户0101003"));
    EXPECT_EQ(d->Edit2->text(), QStringLiteral("0101003"));
    EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：写卡成功!"));
    EXPECT_EQ(current, (QList<int>{0, 1, 2}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(d->BitBtn1->isEnabled());
    EXPECT_TRUE(d->BitBtn3->isEnabled());
}

TEST_F(WriteCard, AFailedCardStopsTheRunAndIsNotRecorded) {
    auto d = open(customers({"0101001", "0101002", "0101003"}));
    swipeBlank(3);
    // The second write fails, so the run has one recorded customer before it and one untouched
    // customer after it.
    sim.device().failWrite(2, devices::card::kFailed);
    d->BitBtn1->click();

    EXPECT_EQ(msg.texts(), (QStringList{kOk0, QStringLiteral("写卡失败。0")}));
    EXPECT_EQ(cardNo("0101001"), QStringLiteral("0101001"));
    EXPECT_EQ(cardNo("0101002"), QString());
    EXPECT_EQ(cardNo("0101003"), QString());
    EXPECT_EQ(args("HCE300_Write"), (std::vector<std::string>{"1,0101001", "1,0101002"}));
    // Three cards were queued and two writes tried, the failed one included, so one is left. A run
    // that went on to 0101003 would have left none.
    EXPECT_EQ(sim.device().cardsLeft(), 1u);
    EXPECT_EQ(d->CardResult, devices::card::kFailed);
    EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：操作错误!"));
    // The dialog stays on the customer whose card failed, so the operator can see where the run
    // stopped.
    EXPECT_EQ(d->Edit2->text(), QStringLiteral("0101002"));
    EXPECT_TRUE(d->BitBtn1->isEnabled());
    EXPECT_TRUE(d->BitBtn3->isEnabled());
}

TEST_F(WriteCard, ACustomerWithACardGetsAReplacement) {
    // The customer with a card comes first, so the replacement notice must appear once, before
    // that customer's success box, and not again for 0101001.
    auto d = open(customers({"0101004", "0101001"}));
    swipeBlank(2);
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), (QStringList{kReplacement, kOk0, kOk0}));
    EXPECT_EQ(cardNo("0101004"), QStringLiteral("0101004"));
    EXPECT_EQ(sim.device().written().size(), 2u);
}

// The saved track counts from 0 and the device argument from 1, so setting 1 is sent as "2" and
// lands on track 2. For GHE-714 the port becomes a name as well: 0 gives "USB" and 3 gives "COM3".
TEST_F(WriteCard, TheSettingsTrackAndPortReachEachFamily) {
    struct Case {
        const char* type;
        int port;
        int track;
        const char* writeCall;
        const char* writeArgs;
        const char* readCall;
        const char* readArgs;
        int cardTrack; ///< 1..3, where the data lands
    };
    const Case cases[] = {
        {"HCE-312", 1, 1, "HCE300_Write", "2,0101001", "HCE300_Read", "2", 2},
        {"HCE-323", 0, 2, "HCE300_Write", "3,0101001", "HCE300_Read", "3", 3},
        {"GHE-714", 0, 1, "Wcard", "USB,2,0101001,", "Rcard", "USB,2,null", 2},
        {"GHE-714", 3, 0, "Wcard", "COM3,1,0101001,", "Rcard", "COM3,1,null", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " track " + std::to_string(c.track));
        // Clearing the device log here lets each case count its own calls, down to the single open
        // and close checked at the end of the loop.
        sim.device().clear();
        msg.clear();
        // The previous case recorded this customer's card. Without the reset, a replacement notice
        // would come before the success box and the comparison of texts would fail.
        db.query(QStringLiteral("UPDATE CM_Files SET CardNo = '' WHERE CustID = '0101001'"));
        setCard(c.type, c.port, c.track);
        const bool ghe = std::string(c.type) == "GHE-714";
        {
            auto d = open(customers({"0101001"}));
            // The reset button is available for the HCE types only.
            EXPECT_EQ(d->BitBtn3->isEnabled(), !ghe);
            swipeBlank(1);
            d->BitBtn1->click();
            const QString track = QString::number(c.track);
            EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("写卡成功。") + track});
            EXPECT_EQ(args(c.writeCall), std::vector<std::string>{c.writeArgs});
            ASSERT_EQ(sim.device().written().size(), 1u);
            EXPECT_EQ(sim.device().written()[0].tracks[c.cardTrack - 1], "0101001");
            EXPECT_EQ(cardNo("0101001"), QStringLiteral("0101001"));
            // The run disables the reset button while it works, so this checks that finishing
            // restores the earlier state instead of simply enabling it, which would be wrong for
            // GHE-714.
            EXPECT_EQ(d->BitBtn3->isEnabled(), !ghe);

            // The card just written is swiped back, so the read has to find the number on the same
            // track the write used.
            sim.device().swipe(sim.device().written()[0]);
            msg.clear();
            d->BitBtn4->click();
            EXPECT_EQ(args(c.readCall), std::vector<std::string>{c.readArgs});
            EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：读卡成功！") + track);
            EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("0101001")});
        }
        // The dialog's block has ended, so its close is already logged. GHE-714 makes neither an
        // open nor a close call.
        EXPECT_EQ(sim.device().calls("HCE300_Open").size(), ghe ? 0u : 1u);
        EXPECT_EQ(sim.device().calls("HCE300_Close").size(), ghe ? 0u : 1u);
    }
}

TEST_F(WriteCard, ReadAndResetShowTheDeviceState) {
    struct Case {
        const char* name;
        std::function<void(test::SimulatedCardReader&)> prepare;
        // A pointer to member, because the table is built before any dialog exists; each case
        // applies it to its own new dialog.
        QPushButton* TCM_WriteCardDlgFrm::*button;
        const char* state;
        QStringList boxes;
    };
    // The saved track is 0, so reading looks at track 1. A number on track 2 therefore gives the
    // same empty-buffer state as a blank card, and only a successful read puts up a box.
    const Case cases[] = {
        {"a card",
         [](auto& s) { s.swipe(SimCard::withTrack(1, "0101009")); },
         &TCM_WriteCardDlgFrm::BitBtn4,
         "状态：读卡成功！0",
         {QStringLiteral("0101009")}},
        {"a blank card",
         [](auto& s) { s.swipe(SimCard::blank()); },
         &TCM_WriteCardDlgFrm::BitBtn4,
         "状态：空的输入缓冲区!",
         {}},
        {"data on another track",
         [](auto& s) { s.swipe(SimCard::withTrack(2, "0101009")); },
         &TCM_WriteCardDlgFrm::BitBtn4,
         "状态：空的输入缓冲区!",
         {}},
        {"no card swiped", [](auto&) {}, &TCM_WriteCardDlgFrm::BitBtn4, "状态：操作已经超时!", {}},
        {"reset", [](auto&) {}, &TCM_WriteCardDlgFrm::BitBtn3, "状态：复位设备成功！", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.device().clear();
        msg.clear();
        auto d = open(customers({"0101001"}));
        // The card is swiped after the dialog has opened the device and before the click that
        // reads it.
        c.prepare(sim.device());
        (d.get()->*c.button)->click();
        EXPECT_EQ(d->Label3->text(), QString::fromUtf8(c.state));
        EXPECT_EQ(msg.texts(), c.boxes);
    }
    // Only the last case clicks reset, and the log was cleared when that case began, so exactly
    // one call remains.
    EXPECT_EQ(args("HCE300_Reset"), std::vector<std::string>{"2"});
}

TEST_F(WriteCard, EveryKnownCodeHasItsStatusLine) {
    // For code 0 the table's text has no track number; the read button's own success line, checked
    // in the tests above, adds it. Codes -14 and -15 share one text.
    const std::pair<int, const char*> table[] = {{0, "状态：读卡成功!"},
                                                 {-1, "状态：操作错误!"},
                                                 {-10, "状态：设备未打开!"},
                                                 {-11, "状态：设备已经打开!"},
                                                 {-12, "状态：磁卡读写机未联机!"},
                                                 {-13, "状态：错误的调用参数!"},
                                                 {-14, "状态：操作已经超时!"},
                                                 {-15, "状态：操作已经超时!"},
                                                 {-16, "状态：用户按下ESC键中断操作!"},
                                                 {-17, "状态：空的输入缓冲区!"},
                                                 {-100, "状态：当前设备正忙!"}};
    auto d = open(customers({"0101001"}));
    for (const auto& [code, text] : table) {
        EXPECT_EQ(cardStateText(code), QString::fromUtf8(text)) << code;
        // The label is overwritten first, so a text left by the previous code cannot pass for the
        // new one. This matters for -15, whose text equals that of -14.
        d->Label3->setText(QStringLiteral("x"));
        d->ShowCardState(code);
        EXPECT_EQ(d->Label3->text(), QString::fromUtf8(text)) << code;
    }
    // For a code outside the table cardStateText() returns no value, and ShowCardState() falls
    // back to the busy text that also belongs to -100.
    for (int code : {1, -2, -18, -99, 42}) {
        EXPECT_FALSE(cardStateText(code).has_value()) << code;
        d->ShowCardState(code);
        EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：当前设备正忙!")) << code;
    }
}

TEST_F(WriteCard, AFailedOpenLeavesTheDialogUsable) {
    // The reader must be offline before the dialog is built, because opening the dialog opens the
    // device. The failure appears only in the status line, without a box.
    sim.device().setOnline(false);
    auto d = open(customers({"0101001"}));
    EXPECT_EQ(d->CardResult, devices::card::kOffline);
    EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：磁卡读写机未联机!"));
    EXPECT_TRUE(msg.shown().isEmpty());

    // Bringing the reader back does not help a dialog that is already open: reading and writing do
    // not retry the open, so both still report failure and no card is recorded.
    sim.device().setOnline(true);
    sim.device().swipe(SimCard::withTrack(1, "0101009"));
    d->BitBtn4->click();
    EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：设备未打开!"));
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("写卡失败。0")});
    EXPECT_EQ(cardNo("0101001"), QString());
}

TEST_F(WriteCard, WithoutTheReaderLibraryNothingIsWritten) {
    // The system has no card library of its own, so taking the program
    // folder's away leaves none.
    removeLibraries();
    // Each family loads a library under its own file name, so both types are tried and the message
    // must name the right file.
    for (const char* type : {"HCE-312", "GHE-714"}) {
        SCOPED_TRACE(type);
        setCard(type, 1, 0);
        msg.clear();
        auto d = open(customers({"0101001"}));
        const QString name =
            devices::cardLibraryName(devices::CardSettings{QString::fromLatin1(type)}.family());
        // An assertion that ends the test, because first() may not be called on an empty list.
        ASSERT_EQ(msg.shown().size(), 1);
        const ShownMessage box = msg.shown().first();
        EXPECT_EQ(box.caption, QStringLiteral("系统提示"));
        EXPECT_EQ(box.icon, MsgIcon::Error);
        // Only the text up to the opening bracket is compared; what follows it is left open.
        EXPECT_TRUE(
            box.text.startsWith(QStringLiteral("无法加载读卡器程序库 ") + name + QStringLiteral("（")))
            << box.text.toStdString();
        EXPECT_EQ(d->Label3->text(), QStringLiteral("状态：设备未打开!"));

        d->BitBtn1->click();
        d->BitBtn4->click();
        // One box comes from opening, one from the write and one from the read. Each attempt
        // reports the missing library again with the same text.
        EXPECT_EQ(msg.texts(), (QStringList{box.text, box.text, box.text}));
        EXPECT_TRUE(d->BitBtn1->isEnabled());
        EXPECT_EQ(cardNo("0101001"), QString());
    }
    EXPECT_TRUE(sim.device().calls().empty());
}

TEST_F(WriteCard, ACardTheFilesCannotRecordStopsTheRun) {
    // 0109999 is not (or no longer) in the files: its card is written, but
    // the number cannot be recorded, and the operator is told so at once.
    auto d = open(customers({"0101001", "0109999", "0101003"}));
    swipeBlank(3);
    d->BitBtn1->click();
    // The second success box belongs to 0109999: its write went well and only the record failed.
    // The run ends there, so two cards are written and 0101003 gets none.
    EXPECT_EQ(
        msg.texts(),
        (QStringList{kOk0, kOk0,
                     QStringLiteral("用户“0109999”的卡已写好，但卡号未能记入用户档案，写卡到此停止。")}));
    EXPECT_EQ(cardNo("0101001"), QStringLiteral("0101001"));
    EXPECT_EQ(cardNo("0101003"), QString());
    EXPECT_EQ(sim.device().written().size(), 2u);
}

TEST_F(WriteCard, ANumberACardCannotCarryIsRefusedBeforeWriting) {
    // The bad number comes second, which shows that numbers are checked one at a time: the first
    // customer's card is written before the run stops.
    auto d = open({{QStringLiteral("0101001"), QStringLiteral("张三")},
                   {QStringLiteral("01号01"), QStringLiteral("李四")}});
    swipeBlank(2);
    d->BitBtn1->click();
    EXPECT_EQ(
        msg.texts(),
        (QStringList{
            kOk0,
            QStringLiteral("用户编号“01号01”不能写入磁卡（只能写入英文字母、数字和符号），写卡到此停止。")}));
    // One write call proves that the refused number never reached the device.
    EXPECT_EQ(sim.device().calls("HCE300_Write").size(), 1u);

    // Surrounding spaces are dropped, while letters, digits, hyphen and underscore pass unchanged.
    const std::pair<const char*, const char*> data[] = {{"0101001  ", "0101001"}, {"AB-01_x", "AB-01_x"}};
    for (const auto& [in, out] : data)
        EXPECT_EQ(cardData(QString::fromLatin1(in)), QByteArray(out)) << in;
    // Refused are an empty number, one of spaces only, one with a tab inside and one in full-width
    // digits, which look like numbers but are not ASCII.
    for (const QString& bad :
         {QString(), QStringLiteral("   "), QStringLiteral("01\t01"), QStringLiteral("０１")})
        EXPECT_FALSE(cardData(bad).has_value()) << bad.toStdString();
}

TEST_F(WriteCard, OpenersCheckTheRightAndTheTickedList) {
    QWidget list;
    QList<bool> listEnabledAtBoxes;
    QList<int> followed;
    // The handler takes the place of the modal loop: it shows the dialog, runs the writes and
    // returns a result, so WriteCustomerCards() continues as if the operator had closed it.
    msg.setDialogHandler([&](QDialog& dlg) {
        auto& d = dynamic_cast<TCM_WriteCardDlgFrm&>(dlg);
        EXPECT_EQ(d.parentWidget(), &list);
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.Edit2->text(), QStringLiteral("0101002"));
        swipeBlank(2);
        d.BitBtn1->click();
        return int(QDialog::Rejected);
    });
    msg.setBoxHook([&](const ShownMessage&) { listEnabledAtBoxes << list.isEnabled(); });

    // An empty list must end in a message; were the dialog opened, the handler's expectation on
    // Edit2 would fail.
    WriteCustomerCards(*dm, {}, &list, &list);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据集为空，请选择要写卡的用户。")});

    msg.clear();
    listEnabledAtBoxes.clear();
    WriteCustomerCards(*dm, customers({"0101002", "0101003"}), &list, &list, [&](int i) { followed << i; });
    // Three entries are the dialog itself and two success boxes; texts() returns only the boxes,
    // hence two below.
    ASSERT_EQ(msg.shown().size(), 3);
    EXPECT_EQ(msg.shown().first().kind, ShownMessage::Dialog);
    EXPECT_EQ(msg.texts(), (QStringList{kOk0, kOk0}));
    // The ticked list is disabled while cards are written and enabled again once the opener
    // returns, even though the dialog's result was Rejected.
    EXPECT_EQ(listEnabledAtBoxes, (QList<bool>{false, false}));
    EXPECT_TRUE(list.isEnabled());
    EXPECT_EQ(followed, (QList<int>{0, 1}));
    EXPECT_EQ(cardNo("0101003"), QStringLiteral("0101003"));
    EXPECT_FALSE(sim.device().isOpen());
}

TEST_F(WriteCard, AnOperatorWithoutTheRightWritesNoCard) {
    // A second session with its own login and rights. It shares msg with the first, so its boxes
    // are seen here too.
    TMainDM other(vars, msg, db.factory());
    other.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    other.ConnectBroker();
    ASSERT_EQ(other
                  .callMethod(QStringLiteral("UserLoginCheck"), {QStringLiteral("zhang"), test::kUserPassword,
                                                                 QString(), QString(), QString(), QString()})
                  .toString(),
              QStringLiteral("0"));
    other.loadRights(other.connection()
                         .callProcedure(QStringLiteral("SY_GetUserFuncList"), {QStringLiteral("zhang")})
                         .data);
    // A dialog opening at all fails the test, since the right must be checked before one is built.
    msg.setDialogHandler([](QDialog&) {
        ADD_FAILURE() << "the dialog opened";
        return int(QDialog::Rejected);
    });
    WriteCustomerCards(other, customers({"0101001"}), nullptr);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});

    // The server refuses to record a card for such an operator, whatever the client does.
    msg.clear();
    EXPECT_FALSE(other.SetCardNo(QStringLiteral("0101001")));
    EXPECT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(cardNo("0101001"), QString());
    // The same call for the same customer succeeds in the admin's session, so the refusal above
    // depended on the operator and not on the customer.
    EXPECT_TRUE(dm->SetCardNo(QStringLiteral("0101001")));
    EXPECT_EQ(cardNo("0101001"), QStringLiteral("0101001"));
}

} // namespace
