#pragma once
// TSY_ClientFrm: the workstation list ("客户端管理"): every workstation that
// has logged in, with commands to lock, unlock and delete the ticked ones.
// The server does each change (SY_SetClientLock, SY_DelClient) after
// checking the operator's right; every change it made is logged.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TSY_ClientFrm : public TQueryFrm {
    Q_OBJECT
public:
    TSY_ClientFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* actUnlock = nullptr; ///< "解锁" 1014001
    QAction* actLock = nullptr;   ///< "锁定" 1014002
    // actDel: "删除" 1014003

    void actDelExecute() override;
    void SetActionsEnabled(bool value) override;
    void dxDBGrid1DblClick() override {}
    void actLockExecute();
    void actUnlockExecute();

private:
    enum class Command { Lock, Unlock, Delete };
    void run(Command command);
};

} // namespace aq
