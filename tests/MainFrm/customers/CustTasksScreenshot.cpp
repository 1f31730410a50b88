// Renders the customer enquiry (one customer's basic-data changes under the
// list) and the to-do list into customer-enquiry.png and todo-list.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   custtasks_screenshot <output folder>

#include "../ServerTestDb.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_FilesMngFrm.h"
#include "MainFrm/customers/SY_AuditDetailFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    if (argc < 2) {
        std::fprintf(stderr, "usage: custtasks_screenshot <output folder>\n");
        return 2;
    }
    using namespace aq;
    test::ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurCompCode = QStringLiteral("00");
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')"));
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                            "VALUES ('03', '001', '中区一册', '', 'li')"));
    db.query(QStringLiteral("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '现金', 1)"));
    const char* const customers[][5] = {{"03001007", "陈秀英", "胜利路17号", "0571-86001007", "2026-03-02 09:10:00"},
                                        {"03001012", "王建国", "胜利路23号", "0571-86001012", "2026-03-02 10:30:00"},
                                        {"03001019", "清源茶楼", "解放街5号", "0571-86001019", "2026-03-02 14:00:00"}};
    for (const auto& c : customers) {
        const QVariantMap p{{QStringLiteral("c"), QString::fromLatin1(c[0])},
                            {QStringLiteral("n"), QString::fromUtf8(c[1])},
                            {QStringLiteral("a"), QString::fromUtf8(c[2])},
                            {QStringLiteral("p"), QString::fromLatin1(c[3])},
                            {QStringLiteral("d"), QDateTime::fromString(QString::fromLatin1(c[4]), Qt::ISODate)}};
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, CustName, FullName, Address, Phone, "
                                "PayKind, BillKind, CompCode, Advance, Enabled, DelFlag, CreateDate) "
                                "VALUES (:c, '03-001', 1, :n, :n, :a, :p, '001', 0, '00', 0, 0, 0, :d)"),
                 p);
        db.query(QStringLiteral("INSERT INTO CM_EditInfo (CustID, OldName, NewName, OldAddr, NewAddr, OldPhone, NewPhone, "
                                "CreateDate, CreateUser, Audited, CompCode, YearMonth, EditDesc) "
                                "VALUES (:c, :n, :n, :a, :a, '0571-8600', :p, :d, 'admin', 0, '00', 0, '电话变更')"),
                 p);
    }
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::startAdminSessionWithCaches(dm, vars) != QStringLiteral("0"))
        return 1;

    bool ok = true;
    const auto save = [&](QWidget& w, const char* file) {
        const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QString::fromLatin1(file));
        const bool saved = w.grab().save(path);
        ok = saved && ok;
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    };
    {
        TCM_FilesMngFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1280, 700);
        w.selectNode(2, QStringLiteral("03-001"));
        w.RzPageControl1->setCurrentIndex(1);
        w.cdsDetail->first();
        w.dxDBGrid1Click();
        QCoreApplication::processEvents();
        save(w, "customer-enquiry.png");
    }
    {
        TSY_AuditDetailFrm w(dm, msg);
        w.Timer1->stop();
        w.show();
        QCoreApplication::processEvents();
        w.resize(1000, 360);
        QCoreApplication::processEvents();
        save(w, "todo-list.png");
    }
    return ok ? 0 : 1;
}
