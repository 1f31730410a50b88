#pragma once
// TSY_UpdateSetDlgFrm: the workstation's automatic-update settings
// ("自动更新设置", section [Update] of Aquabill.ini): whether the program
// looks for a newer version at start, by HTTP or a shared folder, and where.

#include "MainFrm/Common/DlgComFrm.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace aq {

class MessageSeam;
class TMainDM;

class TSY_UpdateSetDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TSY_UpdateSetDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QCheckBox* cbAutoUpdate = nullptr; ///< "系统启动时，自动检查新版本"
    QRadioButton* rbHttp = nullptr;    ///< 0 "通过HTTP协议"
    QRadioButton* rbShare = nullptr;   ///< 1 "通过共享网络"
    QLineEdit* edURL = nullptr;        ///< "下载地址："
    QLineEdit* edURL2 = nullptr;       ///< "备用地址："

    void okClicked();

private:
    TMainDM& m_dm;
    MessageSeam& m_msg;
};

} // namespace aq
