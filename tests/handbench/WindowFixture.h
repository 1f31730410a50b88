#pragma once
// Handbench's main window against a simulated handheld of the generation
// the test runs with: the fixture opens the window on the handheld's PC
// folder and settings, answers its boxes and dialogs from scripts, and
// records the programs it would start instead of starting them.

#include "handbench/DragFileList.h"
#include "handbench/HandbenchDlg.h"
#include "handbench/MessageSeam.h"
#include "handbench/Settings.h"
#include "tests/handbench/HandheldFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace hbtest {

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline std::string paramName(const ::testing::TestParamInfo<Gen>& info)
{
    return genName(info.param);
}

/// A program start the window asked for.
struct Started {
    QString program;
    QStringList arguments;
    QString folder;
};

class Window : public ::testing::TestWithParam<Gen> {
protected:
    void SetUp() override { ASSERT_TRUE(hh.start(GetParam(), ini)); }
    void TearDown() override
    {
        dlg.reset();
        hh.stop();
    }

    /// Opens the window on the library, or on @p custom (kept as long as the window).
    void open(const hb::HclinkApi* custom = nullptr)
    {
        settings = std::make_unique<hb::HandbenchSettings>(hh.iniPath);
        // A process of its own would load the library afresh: no stop request left over.
        hclink().thrdStop(0);
        api = custom ? *custom : hclink();
        dlg = std::make_unique<hb::CHandbenchDlg>(api, seam, *settings);
        dlg->setDialogSeam(&dialogs);
        hb::OutsideTools& tools = dlg->logic().tools();
        tools.setStarter([this](const QString& program, const QStringList& arguments, const QString& folder) {
            started.append({program, arguments, folder});
            return startResult;
        });
        tools.setOpener([this](const QString& path) {
            opened.append(path);
            return openResult;
        });
        tools.setExit([this](int code) { exitCodes.append(code); });
        dlg->show();
    }
    hb::HandbenchLogic& logic() { return dlg->logic(); }

    QStringList names(hb::Side side)
    {
        QStringList out;
        for (int i = 0; i < dlg->rowCount(side); ++i)
            out << dlg->row(side, i).name;
        return out;
    }
    int rowIndex(hb::Side side, const QString& name)
    {
        for (int i = 0; i < dlg->rowCount(side); ++i)
            if (dlg->row(side, i).name == name)
                return i;
        return -1;
    }
    hb::FileRow rowNamed(hb::Side side, const QString& name)
    {
        const int i = rowIndex(side, name);
        return i >= 0 ? dlg->row(side, i) : hb::FileRow{};
    }
    void select(hb::Side side, const QStringList& wanted)
    {
        hb::CDragFileList* list = side == hb::Side::Pc ? dlg->pcList() : dlg->hcList();
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (wanted.contains(list->topLevelItem(i)->text(0))) {
                list->topLevelItem(i)->setSelected(true);
                list->setCurrentItem(list->topLevelItem(i), 0, QItemSelectionModel::Select);
            }
        ASSERT_EQ(dlg->selectedRows(side).size(), wanted.size()) << wanted.join(u',').toStdString();
    }
    /// The sequence has ended: no transfer timer runs and the tool is idle.
    bool sequenceEnded(int boundMs = 120000)
    {
        using L = hb::HandbenchLogic;
        return waitUntil(
            [this] {
                return logic().idle() && !logic().timerActive(L::DownloadStepTimer)
                       && !logic().timerActive(L::DownloadPollTimer) && !logic().timerActive(L::UploadStepTimer)
                       && !logic().timerActive(L::UploadPollTimer) && !logic().timerActive(L::RescueTimer);
            },
            boundMs);
    }
    QString pc(const QString& name) const { return QDir(hh.pcDir).filePath(name); }
    QString txt(hb::Txt role) { return logic().text(role); }

    QString ini;
    Handheld hh;
    hb::HclinkApi api;
    hb::ScriptedMessageSeam seam;
    hb::ScriptedDialogSeam dialogs;
    std::unique_ptr<hb::HandbenchSettings> settings;
    std::unique_ptr<hb::CHandbenchDlg> dlg;
    QList<Started> started;
    QStringList opened;
    QList<int> exitCodes;
    bool startResult = true;
    bool openResult = true;
};

} // namespace hbtest
