#include "LoopwiseApplication.h"
#include "RealPlatform.h"
#include "THart6Com.h"

int main(int argc, char** argv)
{
    lw::LoopwiseApplication app(argc, argv);
    lw::RealPlatform platform;
    lw::THart6Com window(platform);
    window.show();
    return app.exec();
}
