// The application dialog and its attachments: the new application's
// defaults, attachments only on a saved application, the bytes of an
// attachment back identical, a stored name that points elsewhere, and the
// attachment's required fields.

#include "MainFrm/projects/AppendixFiles.h"
#include "MainFrm/projects/PR_01DlgFrm.h"
#include "MainFrm/projects/PR_AppendixsDlgFrm.h"
#include "ProjectsFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

namespace aq::test {
namespace {

// Most checks run along one path: a dialog or a direct call hands bytes to AppendixFiles::view,
// which writes them into its folder and may then call the opener. The fixture swaps that opener
// for one that records the path, so nothing is launched and opened shows what would have been. The
// folder outlives a single test, so tests that depend on its contents clear it first. Database
// checks go through scalar, independent of the dialogs' own datasets.
class Appendix : public Projects {
protected:
    void SetUp() override {
        Projects::SetUp();
        // opener() hands out a reference to shared state, so the assignment holds for all later
        // callers, not just this test. Returning true reports a successful opening.
        AppendixFiles::opener() = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture, so it must be replaced before the fixture
        // is destroyed; the substitute reports failure and touches nothing.
        AppendixFiles::opener() = [](const QString&) { return false; };
        Projects::TearDown();
    }
    QStringList opened;
};

// Sixteen rounds through all 256 byte values, so a cut at a zero byte, a changed line ending or a
// text conversion on the way would show in the comparison.
QByteArray everyByte() {
    QByteArray b;
    for (int i = 0; i < 4096; ++i)
        b.append(char(i % 256));
    return b;
}

TEST_F(Appendix, ANewApplicationTakesItsDefaultsAndNoAttachmentsUntilSaved) {
    TPR_01DlgFrm d(*dm, msg);
    // The mode is set before the dialog is shown; the defaults of the new row are read afterwards.
    d.EditMode = QStringLiteral("A");
    showSettled(&d);
    ClientDataSet& r = *d.FDataSet;
    // The project number starts with the login date: a login on 5 March 2024 gives 20240305 and
    // then the rest.
    const QString prefix = vars.LoginDate.toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(r.fieldByName(QStringLiteral("ProjectsNo")).asString().startsWith(prefix));
    EXPECT_EQ(r.fieldByName(QStringLiteral("CreateUser")).asString(), QStringLiteral("admin"));
    EXPECT_EQ(r.fieldByName(QStringLiteral("Number")).value().toInt(), 4);
    EXPECT_EQ(r.fieldByName(QStringLiteral("CustType")).value().toInt(), 0);
    EXPECT_EQ(r.fieldByName(QStringLiteral("WRCode")).asString(), QStringLiteral("W1"));
    EXPECT_EQ(r.fieldByName(QStringLiteral("SubArea")).asString(), QStringLiteral("S1"));
    EXPECT_EQ(d.cbWRCode->count(), 1); // the head company's own kinds only
    EXPECT_EQ(r.fieldByName(QStringLiteral("ProjectType")).value().toInt(), 1);
    // The installation address takes the customer's address when empty.
    d.edtCustName->setText(QStringLiteral("王五"));
    d.edtCustAddr->setText(QStringLiteral("东路1号"));
    d.dxDBEdit16Enter();
    EXPECT_EQ(d.dxDBEdit16->text(), QStringLiteral("东路1号"));
    // The installation address is filled by now, so entering it again with another customer
    // address must not overwrite it.
    d.edtCustAddr->setText(QStringLiteral("西路"));
    d.dxDBEdit16Enter();
    EXPECT_EQ(d.dxDBEdit16->text(), QStringLiteral("东路1号"));
    // No attachment before the first save: nothing is left if the application is cancelled.
    d.actNewA->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请先保存申报资料,再增加附件!")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Appendixs")).toInt(), 0);
    d.CheckBox1->setChecked(false);
    d.actPostExecute();
    EXPECT_EQ(
        scalar(QStringLiteral(
                   "SELECT COUNT(*) FROM PR_Projects WHERE CustName = '王五' AND FixAddress = '东路1号'"))
            .toInt(),
        1);
}

TEST_F(Appendix, AnAttachmentComesBackByteForByteAndNeedsItsFields) {
    // The returned record number is kept to open the same application for editing further down.
    const qint64 rec = addProject(QStringLiteral("F1"), QStringLiteral("00"), QStringLiteral("甲"));
    const QString path = dir.path() + QStringLiteral("/scan.JPG");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(everyByte());
    }
    {
        TPR_AppendixsDlgFrm a(*dm, msg);
        a.EditMode = QStringLiteral("A");
        a.FirstFieldValue = QStringLiteral("F1");
        showSettled(&a);
        a.CheckBox1->setChecked(false);
        // The answer is queued before the click, because the handler asks msg for a file while it
        // runs.
        msg.queueFileName(path);
        a.SpeedButton1Click();
        // The attachment's name loses the extension, while the file name keeps it, upper case
        // included.
        EXPECT_EQ(a.FDataSet->fieldByName(QStringLiteral("AppendixName")).asString(), QStringLiteral("scan"));
        EXPECT_EQ(a.edtFileName->text(), QStringLiteral("scan.JPG"));
        // The fields are checked one at a time, the type before the number, so each save attempt
        // brings the next refusal. The count below shows that neither attempt wrote a row.
        a.actPostExecute();
        EXPECT_TRUE(msg.sawText(QStringLiteral("附件类型不能为空，请重新输入。")));
        a.cbAppendixType->setCurrentIndex(0);
        a.actPostExecute();
        EXPECT_TRUE(msg.sawText(QStringLiteral("附件编号不能为空，请重新输入。")));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Appendixs")).toInt(), 0);
        a.edtAppendixID->setText(QStringLiteral("A-001"));
        a.actPostExecute();
    }
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Appendixs WHERE ProjectNo = 'F1'")).toInt(), 1);
    // Another company's operator cannot attach to the project, nor change its attachment.
    OperatorSession liu(db, QStringLiteral("liu"));
    // The values are matched by position. The leading 0 stands for a new attachment; the second
    // call puts an existing record number there.
    const QVariantList add{0,
                           QStringLiteral("F1"),
                           QStringLiteral("x"),
                           QStringLiteral("1"),
                           QStringLiteral("x.pdf"),
                           QByteArray("x"),
                           QString(),
                           QStringLiteral("X-1")};
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveAppendix"), add), QStringLiteral("auth"));
    QVariantList change = add;
    change[0] = scalar(QStringLiteral("SELECT RecNo FROM PR_Appendixs"));
    // The change names project L2 of company 02, while the attachment still belongs to F1 of
    // company 00. Naming another project must not get round the check on the one that holds the
    // attachment.
    change[1] = QStringLiteral("L2");
    addProject(QStringLiteral("L2"), QStringLiteral("02"), QStringLiteral("乙"));
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveAppendix"), change), QStringLiteral("auth"));
    // Still one row under F1: the refused calls neither added an attachment nor moved the existing
    // one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Appendixs WHERE ProjectNo = 'F1'")).toInt(), 1);

    TPR_01DlgFrm d(*dm, msg);
    d.EditMode = QStringLiteral("M");
    // The condition selects the one application by its record number, so the dialog opens on the
    // row added at the start.
    d.KeyWhere = QStringLiteral("RecNo = ") + QString::number(rec);
    showSettled(&d);
    ASSERT_EQ(d.cdsMaster->recordCount(), 1);
    d.ActView->trigger();
    // An assertion that stops the test, because the next lines index the list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("scan.JPG"));
    // Both sides are made absolute, so the comparison does not depend on how the folder was
    // written.
    EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), QDir(AppendixFiles::folder()).absolutePath());
    QFile back(opened[0]);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The bytes have passed through the dialog, the database and the folder by now, so equality
    // here covers the whole way there and back.
    EXPECT_EQ(back.readAll(), everyByte());
    // Deleting asks, and works only while the application is edited.
    msg.queueAnswer(MsgAnswer::Ok);
    d.actDelA->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Appendixs")).toInt(), 0);
    // The application itself is saved through the server, with its change logged.
    d.edtCustName->setText(QStringLiteral("甲乙"));
    d.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT CustName FROM PR_Projects WHERE RecNo = :r"),
                     {{QStringLiteral("r"), rec}})
                  .toString(),
              QStringLiteral("甲乙"));
    // Only the customer's name was changed, and the save must leave exactly one log line with this
    // beginning.
    EXPECT_EQ(logLines(QStringLiteral("修改--用户申报:")), 1);
}

TEST_F(Appendix, AStoredNameIsReducedToItsBaseNameAndProgramsAreNotRun) {
    QDir(AppendixFiles::folder()).removeRecursively(); // created when missing
    const QByteArray bytes("#!/bin/sh\necho owned\n");
    QString path;
    // Taken literally, the name would put the file one level above the folder; only x.sh is kept.
    // The script is written but not opened, and the path comes back through the last argument.
    EXPECT_EQ(AppendixFiles::view(msg, QStringLiteral("../x.sh"), bytes, false, &path),
              AppendixFiles::Result::SavedOnly);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(AppendixFiles::folder()).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("x.sh"));
    // Saving must not set an execute permission, even for a script.
    EXPECT_FALSE(QFileInfo(path).isExecutable());
    EXPECT_TRUE(opened.isEmpty());
    // The backslash counts as a separator on every platform, also where the file system would
    // allow it within a name.
    EXPECT_EQ(AppendixFiles::safeName(QStringLiteral("..\\..\\Windows\\evil.exe")),
              QStringLiteral("evil.exe"));
    // Nothing usable is left of "..", so a fixed name takes its place.
    EXPECT_EQ(AppendixFiles::safeName(QStringLiteral("..")), QStringLiteral("附件"));
    EXPECT_EQ(AppendixFiles::view(msg, QStringLiteral("a.pdf"), QByteArray(), true),
              AppendixFiles::Result::Nothing);
    EXPECT_EQ(AppendixFiles::view(msg, QStringLiteral("a.pdf"), bytes, false), AppendixFiles::Result::Opened);
    // The one entry comes from the PDF with content; the empty one before it never reached the
    // opener.
    EXPECT_EQ(opened.size(), 1);
}

// Only documents and pictures are opened: whatever else the desktop would run
// or render with scripts (a launcher, a web page, a vector picture) is saved.
TEST_F(Appendix, OnlyDocumentsAndPicturesAreOpened) {
    // The same bytes go in under every name, so the outcome can depend only on the extension. Case
    // is ignored: x.JNLP is held back like x.jnlp, and x.DOCX is opened. A name without an
    // extension is only saved.
    const QByteArray bytes("<svg onload=\"alert(1)\"/>");
    for (const char* name : {"x.pyw", "x.jnlp", "x.flatpakref", "x.html", "x.htm", "x.svg", "x.desktop", "x.sh",
                             "x.exe", "x", "x.JNLP"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AppendixFiles::view(msg, QString::fromLatin1(name), bytes, false), AppendixFiles::Result::SavedOnly);
    }
    EXPECT_TRUE(opened.isEmpty());
    for (const char* name : {"x.doc", "x.DOCX", "x.xls", "x.pdf", "scan.JPG", "x.png", "x.tiff"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AppendixFiles::view(msg, QString::fromLatin1(name), bytes, false), AppendixFiles::Result::Opened);
    }
    // One entry for each of the seven names in the second loop, none from the first.
    EXPECT_EQ(opened.size(), 7);
}

// A link planted in the folder under an attachment's name is neither written
// through nor opened, and a folder that is itself a link is not used.
TEST_F(Appendix, ALinkPlantedInTheFolderIsRefused) {
    QTemporaryDir elsewhere;
    // The target lies outside the attachment folder, with known content that shows any write
    // through the link.
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The folder is emptied and made anew, so no earlier report.doc stands in the way: QFile::link
    // does not replace an existing file.
    QDir(AppendixFiles::folder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(AppendixFiles::folder()));
    const QString planted = QDir(AppendixFiles::folder()).filePath(QStringLiteral("report.doc"));
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_EQ(AppendixFiles::view(msg, QStringLiteral("report.doc"), QByteArray("owned"), false),
              AppendixFiles::Result::Failed);
    // Read back through its own path: the old text proves that the refusal came before any byte
    // was written.
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(opened.isEmpty());

    // The folder itself replaced by a link to another folder.
    QDir(AppendixFiles::folder()).removeRecursively();
    // The removal above clears the place for this link; it deletes the planted link itself, not
    // the file it points to.
    ASSERT_TRUE(QFile::link(elsewhere.path(), AppendixFiles::folder()));
    EXPECT_EQ(AppendixFiles::view(msg, QStringLiteral("a.pdf"), QByteArray("owned"), false),
              AppendixFiles::Result::Failed);
    // Had the folder link been followed, the attachment would have landed here.
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("a.pdf"))));
    EXPECT_TRUE(opened.isEmpty());
    // Removes the link and not the directory behind it, so later tests can create a real folder
    // under this path.
    QFile::remove(AppendixFiles::folder());
}

} // namespace
} // namespace aq::test
