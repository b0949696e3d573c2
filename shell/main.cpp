#include "shell/App.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    App app(Services::Real());
    return 0;
}
