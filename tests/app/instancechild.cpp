// Starts as the client does with one client per user, in the folder given:
//   instancechild <folder>
// prints "first" and waits, saying "activated" whenever a later start asks; or, when another
// holds the folder, asks it to come to the front and prints "second <answered>".
#include "app/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    VaruSingleInstance instance(app.arguments().at(1));
    if (!instance.claim()) {
        std::printf("second %d\n", instance.activateRunning() ? 1 : 0);
        return 0;
    }
    QObject::connect(&instance, &VaruSingleInstance::sigActivate, []() {
        std::printf("activated\n");
        std::fflush(stdout);
    });
    std::printf("first\n");
    std::fflush(stdout);
    return app.exec();
}
