// Reads a document of about 1 MiB (the largest configuration file the tool takes) two ways:
// one object of many members, whose names are checked for duplicates, and one list of as many
// numbers, which has no names. Prints the CPU time of each and their ratio: near 1 when the
// duplicate check costs the same for every member, growing with the size when it does not.
#include "Configuration.h"
#include "CpuTime.h"
#include "JsonReader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double ReadSeconds(const std::string& text, int repeats)
{
    const double start = CpuSeconds();
    for (int i = 0; i < repeats; ++i)
        if (!lw::ReadJson(text, nullptr)) {
            std::fprintf(stderr, "the document did not read\n");
            std::exit(1);
        }
    return (CpuSeconds() - start) / repeats;
}

} // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    std::string object = "{\n", list = "[\n";
    int members = 0;
    while (object.size() < lw::kMaxConfigFileBytes - 64) {
        const std::string n = std::to_string(members++);
        object += "\"m" + n + "\": " + n + ",\n";
        list += "\"m" + n + "\", " + n + ",\n";
    }
    object += "\"end\": 0}";
    list += "0]";
    const double objectS = ReadSeconds(object, repeats);
    const double listS = ReadSeconds(list, repeats);
    std::printf("members=%d object_bytes=%zu list_bytes=%zu\n", members, object.size(), list.size());
    std::printf("object_ms=%.1f list_ms=%.1f\n", objectS * 1000.0, listS * 1000.0);
    std::printf("names_ratio=%.2f\n", objectS / listS);
    return 0;
}
