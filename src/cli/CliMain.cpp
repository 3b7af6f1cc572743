#include "CliRunner.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return lw::RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
