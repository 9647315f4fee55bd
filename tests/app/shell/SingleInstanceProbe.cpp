// A tiny program for the single-instance tests: claims the instance named in
// SX_INSTANCE_NAME with its own arguments and says on standard output what
// it became. The first instance prints each argument list handed to it and
// leaves after SX_PROBE_EXPECT lists (1 by default), or with status 3 when
// they do not come within 30 seconds.

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/AppDelegate/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* name = std::getenv("SX_INSTANCE_NAME");
    const char* expect = std::getenv("SX_PROBE_EXPECT");
    int remaining = expect ? std::atoi(expect) : 1;
    auto instance = sx::SingleInstance::claim(name ? name : "");
    switch (instance->role()) {
        case sx::SingleInstance::Role::HandedOver:
            std::printf("handed over\n");
            return 0;
        case sx::SingleInstance::Role::Refused:
            std::printf("refused\n");
            return 2;
        case sx::SingleInstance::Role::First:
            break;
    }
    instance->setArgumentsHandler([&](const std::vector<std::string>& arguments) {
        std::string line = "received:";
        for (const auto& a : arguments) line += "[" + a + "]";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (--remaining <= 0) QCoreApplication::exit(0);
    });
    std::printf("listening\n");
    std::fflush(stdout);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    return app.exec();
}
