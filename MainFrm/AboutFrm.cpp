/*
 * Shows a frameless 540 by 400 window filled by a picture, with a bold white version line near the
 * bottom. Each show works the version out again, stores it in the shared CommonVar and writes it
 * to the label. Any key press or a double click closes the window.
 */
#include "MainFrm/AboutFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"

#include <QLabel>
#include <QPixmap>

namespace aq {

// Keeps a reference to vars, not a copy, so the caller's CommonVar must outlive this window.
TAboutFrm::TAboutFrm(CommonVar& vars, QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint), m_vars(vars)
{
    setObjectName(QStringLiteral("AboutFrm"));
    resize(540, 400);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 540, 400);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    QImage about;
    // If the picture can't be loaded, Image1 still covers the window, as a plain blue area.
    if (LoadJpegRes(vars, QStringLiteral("About"), about))
        Image1->setPixmap(QPixmap::fromImage(about));
    else
        Image1->setStyleSheet(QStringLiteral("background: #1f5f9f;"));
    // Clicks on the picture and the text are the window's: a double click
    // anywhere closes it.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after Image1 because Qt stacks siblings in creation order; made earlier, it would
    // lie under the picture.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    Label1->setFont(f);
    Label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    Label1->setGeometry(12, 360, 516, 28);
    Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label1->hide();
}

QString TAboutFrm::versionText()
{
    int major = 0, minor = 0, release = 0, build = 0;
    GetFileVersion(major, minor, release, build);
    return ClientVersionText(major, minor, release, build);
}

void TAboutFrm::showEvent(QShowEvent* event)
{
    m_vars.ClientVersion = versionText();
    Label1->setText(QStringLiteral("当前版本：Build(") + m_vars.ClientVersion + QStringLiteral(") "));
    QDialog::showEvent(event);
}

void TAboutFrm::keyPressEvent(QKeyEvent*)
{
    close();
}

void TAboutFrm::mouseDoubleClickEvent(QMouseEvent*)
{
    close();
}

} // namespace aq
