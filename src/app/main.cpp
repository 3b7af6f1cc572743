#include "CommandLine.h"
#include "LoopwiseApplication.h"
#include "RealPlatform.h"
#include "THart6Com.h"

#include <csignal>
#include <iostream>

namespace {

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version are answered before the application needs a display.
    if (const auto early = lw::ParseCommandLine(Arguments(argc, argv), false, std::cout, std::cerr); early.exitCode)
        return *early.exitCode;
    lw::LoopwiseApplication app(argc, argv);
    // A file grown past the user's size limit is a failed write, reported like a full disk,
    // not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The application has taken its own options out of argv; what is left must be ours.
    const auto options = lw::ParseCommandLine(Arguments(argc, argv), true, std::cout, std::cerr);
    if (options.exitCode)
        return *options.exitCode;

    lw::RealPlatform platform;
    lw::THart6Com window(platform);
    if (!options.port.empty())
        window.OfferPort(QString::fromLocal8Bit(options.port.c_str()));
    window.show();
    return app.exec();
}
