// Loses 4000 bytes in a timer's lambda, inside the event loop, and ends: a sanitized build
// must report that leak however the suppressions read.
#include <QCoreApplication>
#include <QTimer>

namespace {
char *volatile gSink = nullptr;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, [&app]() {
        gSink = new char[4000];
        gSink[0] = 1;
        gSink = nullptr; // nothing points at it any more
        app.quit();
    });
    return app.exec();
}
