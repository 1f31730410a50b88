// The update settings dialog: a ticked check needs a download location (an
// address of blanks counts as one), a save writes only [Update] and
// refreshes the session's values, and Cancel writes nothing.

#include "AdminFixture.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/admin/SY_UpdateSetDlgFrm.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace aq;
using test::AdminWindows;

namespace {

// Drives the dialog against an ini file that the test writes first, then judges it by the widgets,
// the dialog result, the session values in vars and the bytes left on disk. The widgets are
// checked right after construction, so the file has to exist before the dialog is built. The path
// hangs on vars.AppPath, which the dialog's session shares. readIni gives an empty array when the
// file cannot be opened.
class UpdateSettings : public AdminWindows {
protected:
    QString iniPath() const { return vars.AppPath + AppSettings::fileName(); }
    void writeIni(const QByteArray& text) {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray readIni() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(UpdateSettings, ATickedCheckNeedsALocationAndOnlyTheUpdateSectionIsWritten) {
    // AutoUpdate is missing here, so the unticked box shows the default for an absent key, while
    // UpdateType=1 selects the share button.
    writeIni(
        "[ServerObj]\nserverName=db1\nserverPort=2110\n\n[Update]\nUpdateType=1\nUpdateURL=//old/share\n");
    TSY_UpdateSetDlgFrm d(*dm, msg);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("自动更新设置"));
    EXPECT_FALSE(d.cbAutoUpdate->isChecked());
    EXPECT_TRUE(d.rbShare->isChecked());
    EXPECT_EQ(d.edURL->text(), QStringLiteral("//old/share"));
    d.show();
    const QByteArray before = readIni();

    d.cbAutoUpdate->setChecked(true);
    d.edURL->clear();
    d.okClicked();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("下载地址不能为空。")});
    EXPECT_TRUE(d.isVisible()) << "stays open";
    EXPECT_EQ(readIni(), before);

    d.edURL->setText(QStringLiteral("   "));
    // Moves the kind from the 1 in the file to the 0 expected in vars.UpdKind.
    d.rbHttp->setChecked(true);
    d.edURL2->setText(QStringLiteral("http://backup/upd"));
    d.okClicked();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_TRUE(vars.UpdAutoCheck);
    EXPECT_EQ(vars.UpdKind, 0);
    EXPECT_EQ(vars.UpdURL2, QStringLiteral("http://backup/upd"));
    // Reads the server section back from the saved file: db1 and 2110 must have survived the
    // rewrite.
    AppSettings settings(vars);
    EXPECT_TRUE(settings.readServerObj());
    EXPECT_EQ(vars.AppSrvHost, QStringLiteral("db1"));
    EXPECT_EQ(vars.AppSrvPort, 2110);

    // Unticked, both locations may be empty.
    TSY_UpdateSetDlgFrm again(*dm, msg);
    again.cbAutoUpdate->setChecked(false);
    again.edURL->clear();
    again.edURL2->clear();
    again.okClicked();
    EXPECT_EQ(again.result(), int(QDialog::Accepted));
    EXPECT_FALSE(vars.UpdAutoCheck);
    EXPECT_TRUE(vars.UpdURL.isEmpty());
}

TEST_F(UpdateSettings, CancelWritesNothing) {
    writeIni("[Update]\nAutoUpdate=0\nUpdateURL=http://a\n");
    const QByteArray before = readIni();
    TSY_UpdateSetDlgFrm d(*dm, msg);
    d.show();
    d.cbAutoUpdate->setChecked(true);
    // Both edits differ from the file, so a write would change its bytes.
    d.edURL->setText(QStringLiteral("http://b"));
    d.BitBtn2->click();
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_EQ(readIni(), before);
}

} // namespace
