// The record edit dialog against an in-process server: the four modes, the
// required-field check, a refused save that keeps the operator's values, the
// change text of a saved modification, the closing question, and the key
// condition that is bound rather than pasted.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

// parse() must yield a field name and a typed value that condition() turns into an equality, so
// the key's text never becomes part of the SQL.
TEST(KeyCondition, BecomesOneBoundComparison) {
    struct Case {
        const char* name;
        QString key, field;
        QVariant value;
    };
    // Each doubled quote inside a literal folds to one, so 'a''b' gives the value a'b. In the
    // third case every inner quote is doubled, so the whole text is still a single literal and K
    // is compared with x' or '1'='1. The integer case also shows that the blank after the equals
    // sign may be missing and that a bare number arrives as a 64-bit integer.
    const Case cases[] = {
        {"text key", QStringLiteral("K = 'a''b'"), QStringLiteral("K"), QStringLiteral("a'b")},
        {"integer key", QStringLiteral("RecNo =1"), QStringLiteral("RecNo"), QVariant(qlonglong(1))},
        {"injection stays a value", QStringLiteral("K = 'x'' or ''1''=''1'"), QStringLiteral("K"),
         QStringLiteral("x' or '1'='1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto k = KeyCondition::parse(c.key);
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->condition(), Condition::eq(c.field, c.value));
    }
    // Refused forms: text left over after the first value, an operator other than equals, a
    // literal without its closing quote, and a number where the field name belongs.
    for (const char* bad :
         {"K = 'a' or 1=1", "K = 1; delete from T", "K > 1", "K = 'open", "1 = 1", "K = 1 or K = 2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KeyCondition::parse(QString::fromLatin1(bad)).has_value());
    }
    // The way back: text() doubles the quote, so its result can be given to parse() again as a
    // key.
    EXPECT_EQ(KeyCondition::text(QStringLiteral("K"), QStringLiteral("o'k"), false),
              QStringLiteral("K = 'o''k'"));
}

TEST(DlgComFrm, EnterMovesOnCtrlSConfirmsEscCancels) {
    CommonVar vars;
    TDlgComFrm d(vars);
    auto* layout = new QVBoxLayout(d.content);
    auto* a = new QLineEdit(d.content);
    auto* b = new QLineEdit(d.content);
    layout->addWidget(a);
    layout->addWidget(b);
    d.show();
    d.activateWindow();
    a->setFocus();
    // Lets the activation and focus changes take effect before the first key is sent.
    QCoreApplication::processEvents();
    // sendEvent delivers the key synchronously, so the expectations can follow directly. The key
    // goes to the focused child, or to the dialog itself when no child has the focus.
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(d.focusWidget() ? d.focusWidget() : &d, &e);
    };
    press(Qt::Key_Return);
    EXPECT_EQ(d.focusWidget(), b);
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(d.focusWidget(), a);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    // Ctrl+S has closed the dialog, so it must be shown again before Escape can be seen to hide
    // it.
    d.show();
    a->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.isVisible());
}

// Enter moves on and the box it left still does what it does on Enter: its
// lookup runs; a lookup that refuses puts the focus back. Enter in a combo
// box only moves on (no item is added) and never presses "确认".
TEST(DlgComFrm, EnterMovesOnAndTheBoxLeftStillLooksUp) {
    CommonVar vars;
    TDlgComFrm d(vars);
    auto* layout = new QVBoxLayout(d.content);
    auto* number = new QLineEdit(d.content);
    auto* name = new QLineEdit(d.content);
    auto* combo = new QComboBox(d.content);
    combo->setEditable(true);
    auto* last = new QLineEdit(d.content);
    for (QWidget* w : std::initializer_list<QWidget*>{number, name, combo, last})
        layout->addWidget(w);
    QStringList looked;
    // The lookup runs while Enter is being handled. For "bad" it asks for the focus back, and that
    // request has to win over the move to the next box.
    QObject::connect(number, &QLineEdit::returnPressed, [&] {
        looked << number->text();
        if (number->text() == QLatin1String("bad"))
            number->setFocus(); // refused: back to the box
        else
            name->setText(QStringLiteral("found ") + number->text());
    });
    d.show();
    d.activateWindow();
    QCoreApplication::processEvents();
    // Unlike a bare key code, this event carries the carriage return as text, as a real key press
    // does. There is no fallback receiver, so a child must hold the focus.
    const auto enter = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(d.focusWidget(), &e);
    };
    struct Case {
        const char* typed;
        QWidget* focusAfter;
        const char* nameAfter;
    };
    // The rows run in order on one dialog. "C1" fills the name with "found C1"; "bad" is refused
    // before the name is written, so that text from the first pass must still be there.
    const Case cases[] = {{"C1", name, "found C1"}, {"bad", number, "found C1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        number->setText(QString::fromLatin1(c.typed));
        number->setFocus();
        enter();
        // last() needs a non-empty list, so a lookup that never ran has to stop the test here.
        ASSERT_FALSE(looked.isEmpty());
        EXPECT_EQ(looked.last(), QString::fromLatin1(c.typed));
        EXPECT_EQ(d.focusWidget(), c.focusAfter);
        EXPECT_EQ(name->text(), QString::fromLatin1(c.nameAfter));
    }
    // Two Enters in the number box give exactly two lookups; a box that handled the key twice
    // would give four.
    EXPECT_EQ(looked.size(), 2);
    // An editable QComboBox by default inserts its typed text as an item on Enter, so a count of 0
    // proves that the key did not get that far.
    combo->setEditText(QStringLiteral("x"));
    combo->setFocus();
    enter();
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(d.focusWidget(), last);
    enter();
    EXPECT_TRUE(d.isVisible()); // Enter never confirms the dialog
    // Rejected is also 0, so this only rules out acceptance; the visibility check above is what
    // shows that the dialog was not closed.
    EXPECT_EQ(d.result(), 0);
}

/// An area dialog as the area list would open it.
class TAreaDlg : public TEditComDlg {
public:
    // The object name is the form name under which grid layouts are stored, and Tag 2001 is the
    // function code that logs() filters on. Both must stay in step with the tests below.
    TAreaDlg(TMainDM& dm, MessageSeam& msg) : TEditComDlg(dm, msg) {
        setObjectName(QStringLiteral("CM_AreaDlgFrm"));
        setWindowTitle(QStringLiteral("片区"));
        setProperty("Tag", 2001);
        setStatement(QStringLiteral("Test.areas"));
        // Each box is named after its field, which lets edit() find it, and is bound to that same
        // field. These four names are the only ones edit() can resolve.
        for (const char* f : {"AreaCode", "AreaName", "AreaDesc", "CompCode"}) {
            auto* e = new QLineEdit(content);
            e->setObjectName(QString::fromLatin1(f));
            bindField(e, QString::fromLatin1(f));
        }
    }
    // The labels are set after the base call, and only on an active dataset. They reach the
    // operator's texts: the required-field message and the change log name AreaName by its label,
    // not by its column name.
    void FormShow() override {
        TEditComDlg::FormShow();
        if (!FDataSet->isActive())
            return;
        FDataSet->setDisplayLabel(QStringLiteral("AreaCode"), QStringLiteral("区域代码"));
        FDataSet->setDisplayLabel(QStringLiteral("AreaName"), QStringLiteral("区域名称"));
        FDataSet->setDisplayLabel(QStringLiteral("AreaDesc"), QStringLiteral("说明"));
    }
    // Returns null for an unknown name, and the tests dereference the result directly.
    QLineEdit* edit(const char* f) { return findChild<QLineEdit*>(QString::fromLatin1(f)); }
};

// Gives each test its own database, directory, variables and signed-in data module, so saved rows
// and log entries do not carry over from one test to another.
class EditDialog : public ::testing::Test {
protected:
    // The path and the user code are filled in before the data module is built on these variables.
    // Without a test database the skip returns early and dm stays null, but then the test body
    // does not run either.
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::startAdminSession(*dm, vars), QStringLiteral("0"));
    }
    // Opens the dialog in the order a caller must keep: construct, set the mode, key and first
    // value as properties, then show. A property set after show() would come too late for the
    // opening.
    std::unique_ptr<TAreaDlg> open(const QString& mode, const QString& key = QString(),
                                   const QVariant& first = {}) {
        auto d = std::make_unique<TAreaDlg>(*dm, msg);
        // Constructing a dialog puts the counter at 1 even after earlier saves; the modify test
        // opens a second dialog when the count already stands at 2. Each successful save then adds
        // one.
        EXPECT_EQ(vars.EditSavedCount, 1);
        d->setProperty("EditMode", mode);
        d->setProperty("KeyWhere", key);
        // Without a first value the property is not set at all, rather than set to an invalid
        // variant.
        if (first.isValid())
            d->setProperty("FirstFieldValue", first);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    // Sorting by RecNo keeps area 01 first and the newest record last, which the tests use through
    // first() and last(). Index 1 of a row is AreaName.
    QList<QVariantList> areas() {
        return db.query(
            QStringLiteral("SELECT AreaCode, AreaName, AreaDesc, CompCode FROM CM_Area ORDER BY RecNo"));
    }
    QStringList logs() {
        QStringList out;
        for (const QVariantList& r :
             db.query(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2001 ORDER BY slLogID")))
            out << r.value(0).toString();
        return out;
    }

    // Members are destroyed in reverse order, so dm, declared last, goes before the message seam,
    // the variables and the database it was built from. Keep it last.
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

TEST_F(EditDialog, ItsGridsReadTheOperatorsLayouts) {
    // The layouts the operator stored earlier, one section per grid.
    const QString file = AppPaths(vars.AppPath).gridFile(vars.CurUserCode, QStringLiteral("CM_AreaDlgFrm"));
    // The parent owns the grid. Column 0 is AreaCode and column 1 is AreaName, which the indexes
    // below rely on.
    const auto make = [](QWidget* parent, const char* name) {
        auto* g = new DBGrid(parent);
        g->setObjectName(QString::fromLatin1(name));
        g->addColumn(QStringLiteral("AreaCode"));
        g->addColumn(QStringLiteral("AreaName"));
        return g;
    };
    {
        // The scratch grids die with this block, so the stored file is the only way their settings
        // can reach the dialog's grids.
        QWidget scratch;
        for (const char* name : {"dxDBGrid1", "dxDBGrid2", "dxDBGrid3"}) {
            DBGrid* g = make(&scratch, name);
            // Both settings differ from those of a newly made grid, so a grid that did not read
            // its section would fail the checks at the end.
            g->setColumnVisible(1, false);
            g->setColumnCaption(0, QStringLiteral("代码"));
            ASSERT_TRUE(SaveGridLayout(file, QStringLiteral("CM_AreaDlgFrm"), *g));
        }
    }
    // Built by hand instead of through open(), because the grids have to be in the dialog before
    // it is shown.
    auto d = std::make_unique<TAreaDlg>(*dm, msg);
    DBGrid* g1 = make(d->content, "dxDBGrid1");
    DBGrid* g2 = make(d->content, "dxDBGrid2");
    DBGrid* g3 = make(d->content, "dxDBGrid3");
    d->setProperty("EditMode", QStringLiteral("A"));
    d->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->GridFile, file);
    // Every grid of the dialog reads its section, whatever its name and place.
    for (DBGrid* g : {g1, g2, g3}) {
        SCOPED_TRACE(g->objectName().toStdString());
        EXPECT_FALSE(g->column(1).visible);
        EXPECT_EQ(g->columnCaption(0), QStringLiteral("代码"));
    }
}

TEST_F(EditDialog, AddSavesAndStaysOpenForTheNextRecord) {
    auto d = open(QStringLiteral("A"), QString(), QStringLiteral("09"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("新增--片区"));
    EXPECT_EQ(d->edit("AreaCode")->text(), QStringLiteral("09"));
    // While this box is checked, a successful add clears the fields and leaves the dialog open;
    // the next test unchecks it and the save closes the dialog.
    ASSERT_TRUE(d->CheckBox1->isChecked());
    d->edit("AreaName")->setText(QStringLiteral("北区"));
    d->edit("CompCode")->setText(QStringLiteral("00"));
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(vars.EditSavedCount, 2);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edit("AreaCode")->text(), QString()); // the default is not applied again
    d->edit("AreaCode")->setText(QStringLiteral("10"));
    d->edit("AreaName")->setText(QStringLiteral("南区"));
    d->BitBtn1->click();
    EXPECT_EQ(vars.EditSavedCount, 3);
    // Two areas exist at the start and two were added, which makes four.
    EXPECT_EQ(areas().size(), 4);
    EXPECT_TRUE(logs().isEmpty()); // the list window logs additions
}

TEST_F(EditDialog, RequiredFieldAndServerRefusalKeepTheOperatorsValues) {
    auto d = open(QStringLiteral("A"));
    // Unchecked, so that the successful save at the end closes the dialog.
    d->CheckBox1->setChecked(false);
    d->edit("AreaCode")->setText(QStringLiteral("01"));
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("区域名称不能为空，请重新输入。")});
    // The check on the empty name stops the save before anything is written, so the two initial
    // rows are still alone.
    EXPECT_EQ(areas().size(), 2);

    // Area 01 of company 01 exists: the database refuses the second one.
    msg.clear();
    d->edit("AreaName")->setText(QStringLiteral("重复"));
    d->edit("CompCode")->setText(QStringLiteral("01"));
    d->BitBtn1->click();
    // An assertion, because first() below needs a message to look at.
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_TRUE(msg.shown().first().text.startsWith(QStringLiteral("错误原因：")))
        << msg.texts().first().toStdString();
    EXPECT_EQ(msg.shown().first().icon, MsgIcon::Error);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edit("AreaName")->text(), QStringLiteral("重复"));
    // A refused save does not count.
    EXPECT_EQ(vars.EditSavedCount, 1);

    // Corrected, the same dialog saves.
    msg.clear();
    // Code 01 is taken within company 01 only; under company 00 the same code is accepted.
    d->edit("CompCode")->setText(QStringLiteral("00"));
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(areas().size(), 3);
}

TEST_F(EditDialog, ModifyLogsEachChangedFieldWithOldAndNewValue) {
    // text() builds AreaCode = '01' here, the same key that is written out by hand further down.
    auto d = open(QStringLiteral("M"),
                  KeyCondition::text(QStringLiteral("AreaCode"), QStringLiteral("01"), false));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("修改--片区"));
    EXPECT_FALSE(d->CheckBox1->isVisible());
    EXPECT_EQ(d->edit("AreaName")->text(), QStringLiteral("东区"));
    d->edit("AreaName")->setText(QStringLiteral("东城区"));
    d->edit("AreaDesc")->setText(QStringLiteral("新城"));
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(vars.EditSavedCount, 2);
    // One entry covers the whole save: the window title and a colon, then one piece per changed
    // field with its label, old value and new value. The empty old description appears as an empty
    // pair of brackets. AreaCode and CompCode were not touched and are not mentioned.
    EXPECT_EQ(logs(), QStringList{QStringLiteral("修改--片区:修改区域名称原字段值：[东区],改为新值:[东城区]"
                                                 "修改说明原字段值：[],改为新值:[新城]")});
    EXPECT_EQ(areas().first().value(1).toString(), QStringLiteral("东城区"));

    // Nothing changed: saved, nothing logged.
    auto again = open(QStringLiteral("M"), QStringLiteral("AreaCode = '01'"));
    // Saving without a change still accepts the dialog, but the log keeps its single entry from
    // the first save.
    again->BitBtn1->click();
    EXPECT_EQ(again->result(), int(QDialog::Accepted));
    EXPECT_EQ(logs().size(), 1);
}

TEST_F(EditDialog, CopyAndViewOpenTheKeyedRow) {
    auto copy = open(QStringLiteral("C"), QStringLiteral("AreaCode = '02'"));
    EXPECT_EQ(copy->windowTitle(), QStringLiteral("复制--片区"));
    EXPECT_EQ(copy->edit("AreaName")->text(), QStringLiteral("西区"));
    // Only the code is changed. The name, the empty description and company 02 come from the
    // copied row, as the comparison with the last row shows.
    copy->edit("AreaCode")->setText(QStringLiteral("03"));
    copy->BitBtn1->click();
    EXPECT_EQ(copy->result(), int(QDialog::Accepted));
    const auto rows = areas();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.last(),
              (QVariantList{QStringLiteral("03"), QStringLiteral("西区"), QString(), QStringLiteral("02")}));

    // Opens the row that the copy has just saved, so this part depends on the one above.
    auto view = open(QStringLiteral("Q"), QStringLiteral("AreaCode = '03'"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("片区"));
    EXPECT_TRUE(view->edit("AreaName")->isReadOnly());
    view->BitBtn1->click();
    EXPECT_EQ(view->result(), int(QDialog::Accepted));

    // A key that is no single comparison, or that finds no row, closes at once.
    for (const char* key : {"AreaCode = '01' or 1=1", "AreaCode = '01'' or ''1''=''1'"}) {
        SCOPED_TRACE(key);
        auto none = open(QStringLiteral("M"), QString::fromLatin1(key));
        QCoreApplication::processEvents();
        EXPECT_FALSE(none->isVisible());
        EXPECT_EQ(none->result(), int(QDialog::Rejected));
    }
}

TEST_F(EditDialog, ClosingAModifiedDialogAsks) {
    struct Case {
        const char* name;
        MsgAnswer answer;
        bool open;
        QString stored;
    };
    // The order matters because all passes share one database: the first two expect the stored
    // name to be unchanged, and only the last one changes it.
    const Case cases[] = {
        {"cancel keeps it open", MsgAnswer::Cancel, true, QStringLiteral("东区")},
        {"no closes without saving", MsgAnswer::No, false, QStringLiteral("东区")},
        {"yes saves and closes", MsgAnswer::Yes, false, QStringLiteral("改名")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = open(QStringLiteral("M"), QStringLiteral("AreaCode = '01'"));
        d->edit("AreaName")->setText(QStringLiteral("改名"));
        msg.clear();
        // The question is asked during the click, so its answer has to be waiting beforehand.
        msg.queueAnswer(c.answer);
        d->BitBtn2->click();
        EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据集已经修改，是否保存？")});
        EXPECT_EQ(d->isVisible(), c.open);
        // Read from the database rather than from the box, which shows the new name whatever the
        // answer was. After Cancel the dialog is still open and is destroyed with its unsaved edit
        // at the end of the pass.
        EXPECT_EQ(areas().first().value(1).toString(), c.stored);
    }
}

} // namespace
