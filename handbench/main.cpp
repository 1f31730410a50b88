// Handbench: the handheld tool.
#include "handbench/HandbenchApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return hb::CHandbenchApp::run();
}
